// The number field of the report's tables: each count as printf's "%*"
// PRIu64 prints it, spaces before the digits up to the width, a wider number
// widening its field, and not a byte written past the field's end.
#include "number_field.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

struct FieldCase {
  const char *name;
  uint64_t value;
  size_t width;
};

// The field as the writer makes it, in a buffer of which every byte past
// the room it may use must stay as it was.
std::string written(uint64_t value, size_t width, bool *stayed_in_room) {
  const size_t room = number_field_room(width);
  std::string buffer(room + 8, '#');
  char *end = put_number_field(&buffer[0], value, width);
  const size_t len = static_cast<size_t>(end - buffer.data());
  *stayed_in_room = len <= room && buffer.find_first_not_of('#', len) == std::string::npos;
  return buffer.substr(0, len);
}

std::string printed(uint64_t value, size_t width) {
  char text[64];
  int n = snprintf(text, sizeof text, "%*" PRIu64, static_cast<int>(width), value);
  return std::string(text, static_cast<size_t>(n));
}

void expect_as_printed(const char *name, uint64_t value, size_t width) {
  bool stayed_in_room = false;
  EXPECT_EQ(written(value, width, &stayed_in_room), printed(value, width)) << name;
  EXPECT_TRUE(stayed_in_room) << name << ": wrote past its field";
}

TEST(NumberField, AsPrintfPrintsIt) {
  const FieldCase cases[] = {
      {"0 in no width", 0, 0},
      {"0 filling its field", 0, 1},
      {"0 in a wide field", 0, 7},
      {"9, the last single digit", 9, 1},
      {"9 in a wide field", 9, 7},
      {"10, two digits filling their field", 10, 2},
      {"10 wider than its field", 10, 1},
      {"10 in a wide field", 10, 7},
      {"99 and 100 across a pair of digits", 99, 3},
      {"100 filling its field", 100, 3},
      {"an odd count of digits", 12345, 8},
      {"a KB count of the day table", 126, 7},
      {"seven digits filling %7u", 1234567, 7},
      {"eight digits widening %7u", 12345678, 7},
      {"UINT32_MAX widening %7u", UINT32_MAX, 7},
      {"UINT32_MAX filling its field", UINT32_MAX, 10},
      {"UINT32_MAX + 1", uint64_t{UINT32_MAX} + 1, 8},
      {"UINT64_MAX widening %8", UINT64_MAX, 8},
      {"UINT64_MAX filling its field", UINT64_MAX, 20},
      {"UINT64_MAX in a field wider than its digits", UINT64_MAX, 24},
      {"UINT64_MAX / 1024, a KB sum", UINT64_MAX / 1024, 8},
      {"a field wider than the widest number", 42, 30},
  };
  for (const FieldCase &c : cases)
    expect_as_printed(c.name, c.value, c.width);
}

// Every count of digits, at its first and its last number, in a field
// narrower than it, one it fills and one wider.
TEST(NumberField, EveryCountOfDigits) {
  uint64_t power = 1;
  for (size_t digits = 1; digits <= NUMBER_DIGITS_MAX; digits++) {
    const uint64_t last = digits == NUMBER_DIGITS_MAX ? UINT64_MAX : power * 10 - 1;
    for (uint64_t value : {power, last}) {
      for (size_t width : {digits - 1, digits, digits + 3}) {
        const std::string name = std::to_string(value) + " in width " + std::to_string(width);
        expect_as_printed(name.c_str(), value, width);
      }
    }
    if (digits < NUMBER_DIGITS_MAX)
      power *= 10;
  }
}

}  // namespace
