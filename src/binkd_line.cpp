#include "binkd_line.h"

#include "log_line.h"

#include <cstddef>
#include <cstring>

namespace {

const size_t MONTH_COLUMN = 5;
const size_t TIME_COLUMN = 9;
const size_t TIME_LEN = 8;
const size_t PID_COLUMN = 18;  // the "["
const size_t PID_DIGITS_MAX = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_month(const char *name) {
  static const char MONTHS[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  for (size_t i = 0; i < sizeof MONTHS - 1; i += 3)
    if (memcmp(MONTHS + i, name, 3) == 0)
      return true;
  return false;
}

// Columns 0-17: the mark, "DD Mon HH:MM:SS" between single spaces.
bool has_dated_head(std::string_view line) {
  const char *p = line.data();
  const char mark = p[0];
  if (mark != '!' && mark != '?' && mark != '+' && mark != '-' && mark != ' ')
    return false;
  if (p[1] != ' ' || !is_digit(p[2]) || !is_digit(p[3]) || p[4] != ' ' || p[8] != ' ' ||
      p[17] != ' ')
    return false;
  static const char TIME[] = "dd:dd:dd";  // d: a digit
  for (size_t i = 0; i < TIME_LEN; i++) {
    const char c = p[TIME_COLUMN + i];
    if (TIME[i] == 'd' ? !is_digit(c) : c != TIME[i])
      return false;
  }
  return is_month(p + MONTH_COLUMN);
}

}  // namespace

bool parse_binkd_line(std::string_view line, BinkdLine *binkd) {
  if (!may_be_binkd_line(line) || !has_dated_head(line))
    return false;
  size_t i = PID_COLUMN + 1;
  uint64_t pid = 0;
  for (; i < line.size() && is_digit(line[i]); i++) {
    if (i - (PID_COLUMN + 1) == PID_DIGITS_MAX)  // an eleventh digit
      return false;
    pid = pid * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  if (i == PID_COLUMN + 1 || i + 1 >= line.size() || line[i] != ']' || line[i + 1] != ' ')
    return false;
  binkd->mark = line[0];
  binkd->date = line.substr(DATE_COLUMN, DATE_LEN);
  binkd->time = line.substr(TIME_COLUMN, TIME_LEN);
  binkd->pid = pid;
  binkd->message = line.substr(i + 2);
  return true;
}

bool is_binkd_line(std::string_view line) {
  BinkdLine binkd;
  return parse_binkd_line(line, &binkd);
}
