// What a line of the log is at most: a run of more characters between line
// feeds is read as lines of this many, the reader's pieces.
#ifndef QUORVEL_LOG_LINE_H
#define QUORVEL_LOG_LINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

const size_t LONGEST_LINE = 256;

// The date of a line that holds a colon: its columns 2-7, fewer on a
// shorter line.
const size_t DATE_COLUMN = 2;
const size_t DATE_LEN = 6;
constexpr std::string_view date_of(std::string_view line) {
  return line.size() > DATE_COLUMN ? line.substr(DATE_COLUMN, DATE_LEN) : std::string_view();
}

// Whether the whole dates at a and b (DATE_LEN bytes each) are the same,
// told by a few loads: the skip asks it of nearly every line of a log.
inline bool same_whole_date(const char *a, const char *b) {
  static_assert(DATE_LEN == 4 + 2, "a date is read as four bytes and two");
  uint32_t a4, b4;
  uint16_t a2, b2;
  memcpy(&a4, a, 4);
  memcpy(&b4, b, 4);
  memcpy(&a2, a + 4, 2);
  memcpy(&b2, b + 4, 2);
  return (a4 ^ b4) == 0 && (a2 ^ b2) == 0;
}

// Columns 0-7 of a line as the eight bytes lie in memory, for a compare of
// columns 2-7 by one load: the word whose columns 2-7 are a whole date's
// (and 0-1 zero bytes), and the mask that keeps columns 2-7 of a word.
struct DateColumns {
  uint64_t held = 0;
  uint64_t mask = ~uint64_t{0};
  // Of a date not whole, the word is of zero bytes.
  explicit DateColumns(std::string_view date) {
    static_assert(DATE_COLUMN + DATE_LEN == 8, "columns 0-7 are one word");
    if (date.size() == DATE_LEN)
      memcpy(reinterpret_cast<char *>(&held) + DATE_COLUMN, date.data(), DATE_LEN);
    memset(&mask, 0, DATE_COLUMN);
  }
  // Whether columns 2-7 of the line at p, 8 bytes or more, are date's.
  bool hold_date(const char *p) const {
    uint64_t columns;
    memcpy(&columns, p, 8);
    return ((columns ^ held) & mask) == 0;
  }
};

// Whether date_of(line) is date; of a whole date on a line long enough to
// hold one, told by a few loads.
inline bool has_date(std::string_view line, std::string_view date) {
  if (line.size() >= DATE_COLUMN + DATE_LEN && date.size() == DATE_LEN)
    return same_whole_date(line.data() + DATE_COLUMN, date.data());
  return date_of(line) == date;
}

// Whether date is a whole date with no line feed, CR or zero byte: then a
// line of DATE_COLUMN + DATE_LEN bytes or more before its line feed whose
// columns 2-7 are date's bytes has that date, however its text is cut.
inline bool is_whole_date_of_one_line(std::string_view date) {
  if (date.size() != DATE_LEN)
    return false;
  uint64_t word = ~uint64_t{0};  // the two bytes past the date hold none of them
  memcpy(&word, date.data(), DATE_LEN);
  const uint64_t ones = ~uint64_t{0} / 0xFF;
  uint64_t found = 0;
  for (unsigned char c : {'\n', '\r', '\0'}) {
    const uint64_t x = word ^ (ones * c);
    found |= (x - ones) & ~x & (ones << 7);  // the high bit of each byte of word that is c
  }
  return found == 0;
}

// Which dated lines (lines that hold a colon) end a skip over the lines
// that cannot matter: none, every one, or those whose date is not date.
struct DatedStop {
  enum Kind { NONE, ANY, OTHER_DATE };
  Kind kind = NONE;
  std::string_view date;
  bool stops(std::string_view dated_line) const {
    return kind == ANY || (kind == OTHER_DATE && !has_date(dated_line, date));
  }
};

// Picks, by its first piece, a run longer than a line whose later pieces
// are not lines at all: none of them is read, for any rule.
using FirstPieceOnly = bool (*)(std::string_view first_piece);

#endif
