// A count written in decimal, right-aligned in a field of a report's table:
// spaces before its digits up to the field's width, and a number wider than
// its field widens it, never cut, as printf's "%*u" prints it. The tables
// write each row of counts through it, with no format string to interpret.
#ifndef QUORVEL_NUMBER_FIELD_H
#define QUORVEL_NUMBER_FIELD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The digits of the largest 64-bit number.
constexpr size_t NUMBER_DIGITS_MAX = 20;

// The most characters a field of width takes: its width, or the digits of
// the widest number where that is more.
constexpr size_t number_field_room(size_t width) {
  return width > NUMBER_DIGITS_MAX ? width : NUMBER_DIGITS_MAX;
}

// The count of decimal digits of value.
inline size_t decimal_digits(uint64_t value) {
  size_t digits = 1;
  for (; value >= 10; value /= 10)
    digits++;
  return digits;
}

// Writes value at `at`, right-aligned in width columns; `at` has room for
// number_field_room(width) characters. Returns the end of what it wrote.
// The field is filled with spaces first and its digits written from its
// end back, over those spaces, or past them where the number is wider.
inline char *put_number_field(char *at, uint64_t value, size_t width) {
  static const char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const size_t digits = decimal_digits(value);
  memset(at, ' ', width);
  char *const end = at + (digits > width ? digits : width);
  char *last = end;
  while (value >= 100) {
    last -= 2;
    memcpy(last, PAIRS + static_cast<size_t>(value % 100) * 2, 2);
    value /= 100;
  }
  if (value >= 10) {
    last -= 2;
    memcpy(last, PAIRS + value * 2, 2);
  } else {
    *--last = static_cast<char>('0' + value);
  }
  return end;
}

#endif
