// A date as the per-node and per-day tables keep it: the date capture's
// text (columns 2-7 of a dated line, fewer on a shorter line), in seven
// bytes, so that a table of many rows stays small.
#ifndef QUORVEL_TABLE_DATE_H
#define QUORVEL_TABLE_DATE_H

#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_word.h"
#include "log_line.h"

struct TableDate {
  static const size_t MAX = DATE_LEN;
  // The length of a date not yet taken: it is no date's, and shows as empty.
  static const uint8_t UNTAKEN = 0xFF;
  char chars[MAX];
  uint8_t len;

  // Keeps the first six characters of date.
  void assign(std::string_view date) {
    len = static_cast<uint8_t>(date.size() < MAX ? date.size() : MAX);
    if (len != 0)  // an empty view may have no data to copy from
      memcpy(chars, date.data(), len);
  }
  // Whether the date kept is date's first six characters; a whole date, as
  // nearly every one is, is compared as a piece of fixed length, and only
  // the views' sizes and bytes are used, so that no call is made.
  bool is_first_of(std::string_view date) const {
    const size_t n = date.size() < MAX ? date.size() : MAX;
    if (n != len)
      return false;
    if (n == MAX)
      return same_whole_date(chars, date.data());
    return n == 0 || memcmp(chars, date.data(), n) == 0;
  }
  std::string_view view() const { return std::string_view(chars, len == UNTAKEN ? 0 : len); }
};

// A date of at most MAX bytes as one word that no other date has: byte i
// at bits 8i, zero bytes after it, its length in the top byte.
inline uint64_t date_word_by_bytes(std::string_view date) {
  uint64_t word = static_cast<uint64_t>(date.size()) << 56;
  for (size_t i = 0; i < date.size(); i++)
    word |= static_cast<uint64_t>(static_cast<unsigned char>(date[i])) << 8 * i;
  return word;
}

// The same word; of a whole date, on a machine that keeps a number's low
// byte first, by two loads.
inline uint64_t date_word(std::string_view date) {
  static_assert(TableDate::MAX == 4 + 2, "a whole date is read as four bytes and two");
  if (date.size() != TableDate::MAX || !low_byte_first())
    return date_word_by_bytes(date);
  uint32_t four;
  uint16_t two;
  memcpy(&four, date.data(), 4);
  memcpy(&two, date.data() + 4, 2);
  return uint64_t{TableDate::MAX} << 56 | uint64_t{two} << 32 | four;
}

#endif
