// The plain byte rule of a binkd line's shape, a test of each column in
// turn, which the word-at-a-time test of the product is checked against.
#ifndef QUORVEL_TESTING_PLAIN_BINKD_LINE_H
#define QUORVEL_TESTING_PLAIN_BINKD_LINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "binkd_line.h"
#include "log_line.h"

namespace plain_binkd {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_month(const char *name) {
  static const char *const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char *month : MONTHS)
    if (memcmp(name, month, 3) == 0)
      return true;
  return false;
}

// Columns 0-17: the mark, "DD Mon HH:MM:SS" between single spaces.
inline bool has_dated_head(std::string_view line) {
  const char *p = line.data();
  const char mark = p[0];
  if (mark != '!' && mark != '?' && mark != '+' && mark != '-' && mark != ' ')
    return false;
  if (p[1] != ' ' || !is_digit(p[2]) || !is_digit(p[3]) || p[4] != ' ' || p[8] != ' ' ||
      p[17] != ' ')
    return false;
  const char *time = p + 9;  // "dd:dd:dd", d a digit
  if (!is_digit(time[0]) || !is_digit(time[1]) || time[2] != ':' || !is_digit(time[3]) ||
      !is_digit(time[4]) || time[5] != ':' || !is_digit(time[6]) || !is_digit(time[7]))
    return false;
  return is_month(p + 5);
}

}  // namespace plain_binkd

// Whether line has the shape of a binkd line, by the plain byte rule; if so
// its fields go to *binkd.
inline bool plain_parse_binkd_line(std::string_view line, BinkdLine *binkd) {
  const size_t pid_column = 18;
  if (line.size() < pid_column + 4 || line[pid_column] != '[' || !plain_binkd::has_dated_head(line))
    return false;
  size_t i = pid_column + 1;
  uint64_t pid = 0;
  for (; i < line.size() && plain_binkd::is_digit(line[i]); i++) {
    if (i - (pid_column + 1) == 10)  // an eleventh digit
      return false;
    pid = pid * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  if (i == pid_column + 1 || i + 1 >= line.size() || line[i] != ']' || line[i + 1] != ' ')
    return false;
  binkd->mark = line[0];
  binkd->date = line.substr(DATE_COLUMN, DATE_LEN);
  binkd->time = line.substr(9, 8);
  binkd->pid = pid;
  binkd->message = line.substr(i + 2);
  return true;
}

#endif
