#include "binkd_line.h"

#include "log_line.h"

#include <cstddef>
#include <cstdint>

namespace {

const size_t MONTH_COLUMN = 5;
const size_t TIME_COLUMN = 9;
const size_t TIME_LEN = 8;
const size_t PID_COLUMN = 18;  // the "["
const size_t PID_DIGITS_MAX = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The three letters as one number, so that a name is told by twelve
// comparisons of numbers.
constexpr uint32_t letters(const char *name) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2]));
}

bool is_month(const char *name) {
  static constexpr uint32_t MONTHS[] = {letters("Jan"), letters("Feb"), letters("Mar"),
                                        letters("Apr"), letters("May"), letters("Jun"),
                                        letters("Jul"), letters("Aug"), letters("Sep"),
                                        letters("Oct"), letters("Nov"), letters("Dec")};
  const uint32_t given = letters(name);
  for (uint32_t month : MONTHS)
    if (month == given)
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
  const char *time = p + TIME_COLUMN;  // "dd:dd:dd", d a digit
  if (!is_digit(time[0]) || !is_digit(time[1]) || time[2] != ':' || !is_digit(time[3]) ||
      !is_digit(time[4]) || time[5] != ':' || !is_digit(time[6]) || !is_digit(time[7]))
    return false;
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
  binkd->date = std::string_view(line.data() + DATE_COLUMN, DATE_LEN);
  binkd->time = std::string_view(line.data() + TIME_COLUMN, TIME_LEN);
  binkd->pid = pid;
  binkd->message = std::string_view(line.data() + i + 2, line.size() - i - 2);
  return true;
}

bool is_binkd_line(std::string_view line) {
  BinkdLine binkd;
  return parse_binkd_line(line, &binkd);
}
