#include "binkd_line.h"

#include "byte_word.h"
#include "log_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const size_t MONTH_COLUMN = 5;
const size_t TIME_COLUMN = 9;
const size_t TIME_LEN = 8;
const size_t PID_COLUMN = 18;  // the "["
const size_t PID_DIGITS_MAX = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What eight columns of the head must hold, from a picture of them: "d" a
// digit, "?" anything, any other character itself. A word w fits when
// (w & mask) == value (the exact bytes, and 3 for a digit's high half) and
// ((w + add) & high) == digits (adding 6 to 0x30-0x39 keeps the high half 3,
// to 0x3a-0x3f it does not; no sum carries into the next byte).
struct Columns {
  uint64_t mask = 0, value = 0, add = 0, high = 0, digits = 0;

  constexpr explicit Columns(const char (&picture)[9]) {
    for (int i = 0; i < 8; i++) {
      const int at = 8 * i;
      const char c = picture[i];
      if (c == 'd') {
        mask |= uint64_t{0xf0} << at;
        value |= uint64_t{0x30} << at;
        add |= uint64_t{0x06} << at;
        high |= uint64_t{0xf0} << at;
        digits |= uint64_t{0x30} << at;
      } else if (c != '?') {
        mask |= uint64_t{0xff} << at;
        value |= uint64_t{static_cast<unsigned char>(c)} << at;
      }
    }
  }

  // The bits in which w does not fit: none when it does.
  uint64_t misfit(uint64_t w) const { return ((w & mask) ^ value) | (((w + add) & high) ^ digits); }
};

// Columns 0-7, 8-15 and 14-21 of the head; the mark and the month are told
// apart.
constexpr Columns DAY_COLUMNS("? dd ???");
constexpr Columns TIME_COLUMNS(" dd:dd:d");
constexpr Columns END_COLUMNS(":dd [???");
// The eight columns after the "[", all digits.
constexpr Columns PID_COLUMNS("dddddddd");

// The marks "!", "?", "+", "-" and the space, as bits of c - 0x20.
bool is_mark(unsigned char c) {
  const uint32_t MARKS = 1u << (' ' - 0x20) | 1u << ('!' - 0x20) | 1u << ('+' - 0x20) |
                         1u << ('-' - 0x20) | 1u << ('?' - 0x20);
  return (c & 0xe0) == 0x20 && (MARKS >> (c & 0x1f) & 1) != 0;
}

// The three letters at bits 0-23, byte i at bits 8i.
constexpr uint32_t letters(const char *name) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16;
}

// Each month's name at its own place of sixteen, picked by (name * 61) >> 15:
// a name is then one comparison with the one at its place.
constexpr uint32_t month_place(uint32_t name) { return (name * 61u) >> 15 & 15u; }

struct MonthPlaces {
  uint32_t names[16] = {};
  constexpr MonthPlaces() {
    const char *const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const char *month : MONTHS)
      names[month_place(letters(month))] = letters(month);
  }
};
constexpr MonthPlaces MONTH_PLACES;

bool is_month(uint32_t name) { return MONTH_PLACES.names[month_place(name)] == name; }

// Columns 0-18 of a line of at least 22: the mark, "DD Mon HH:MM:SS"
// between single spaces, and the "[" of the PID.
bool has_binkd_head(const char *p) {
  const uint64_t day = word_at(p);
  const bool columns =
      (DAY_COLUMNS.misfit(day) | TIME_COLUMNS.misfit(word_at(p + TIME_COLUMN - 1)) |
       END_COLUMNS.misfit(word_at(p + TIME_COLUMN + 5))) == 0;
  return columns && is_mark(static_cast<unsigned char>(p[0])) &&
         is_month(static_cast<uint32_t>(day >> 8 * MONTH_COLUMN) & 0xffffffu);
}

// The value of the first n digits (1 to 7) of the word w, the first at its
// low byte: moved up to its top bytes, the digits' values are put together
// two, four and eight at a time.
uint64_t digits_value(uint64_t w, unsigned n) {
  uint64_t v = (w & 0x0f0f0f0f0f0f0f0full) << 8 * (8 - n);
  v = (v * (10 * 256 + 1)) >> 8 & 0x00ff00ff00ff00ffull;
  v = (v * (100 * 65536 + 1)) >> 16 & 0x0000ffff0000ffffull;
  return (v * (10000ull << 32 | 1)) >> 32;
}

// The PID of a line of at least 28 bytes whose PID has 1 to 7 digits, told
// from the eight columns after its "[" at once: the first that is not a
// digit must be the "]" before a space. False when the PID is not of that
// kind, or the line is too short to tell it so.
bool pid_by_word(std::string_view line, uint64_t *pid, size_t *end) {
  const size_t first = PID_COLUMN + 1;
  if (line.size() < first + 8 + 1)
    return false;
  const uint64_t w = word_at(line.data() + first);
  // The lowest byte that misfits is the first that is not a digit: the
  // digits below it carry nothing into it.
  const uint64_t not_digits = PID_COLUMNS.misfit(w);
  if (not_digits == 0)
    return false;
  const unsigned n = static_cast<unsigned>(__builtin_ctzll(not_digits)) / 8;
  if (n == 0 || line[first + n] != ']' || line[first + n + 1] != ' ')
    return false;
  *pid = digits_value(w, n);
  *end = first + n;
  return true;
}

// The PID by its digits one at a time: 1 to 10 of them, then "] ".
bool pid_by_digits(std::string_view line, uint64_t *pid, size_t *end) {
  size_t i = PID_COLUMN + 1;
  uint64_t value = 0;
  for (; i < line.size() && is_digit(line[i]); i++) {
    if (i - (PID_COLUMN + 1) == PID_DIGITS_MAX)  // an eleventh digit
      return false;
    value = value * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  if (i == PID_COLUMN + 1 || i + 1 >= line.size() || line[i] != ']' || line[i + 1] != ' ')
    return false;
  *pid = value;
  *end = i;
  return true;
}

}  // namespace

bool parse_binkd_line(std::string_view line, BinkdLine *binkd) {
  if (!may_be_binkd_line(line) || !has_binkd_head(line.data()))
    return false;
  size_t end;  // where the PID's digits end, at its "]"
  uint64_t pid;
  if (!pid_by_word(line, &pid, &end) && !pid_by_digits(line, &pid, &end))
    return false;
  binkd->mark = line[0];
  binkd->date = std::string_view(line.data() + DATE_COLUMN, DATE_LEN);
  binkd->time = std::string_view(line.data() + TIME_COLUMN, TIME_LEN);
  binkd->pid = pid;
  binkd->message = std::string_view(line.data() + end + 2, line.size() - end - 2);
  return true;
}

bool is_binkd_line(std::string_view line) {
  BinkdLine binkd;
  return parse_binkd_line(line, &binkd);
}
