// The shape of a line that binkd writes to its log:
//   M DD Mon HH:MM:SS [PID] MESSAGE
// the level's mark (one of "!?+-" or a space), a space, two digits, a
// space, an English month name, a space, "dd:dd:dd", a space, "[", 1 to 10
// digits, "]", a space, and the message. Every other line is read by the
// fixed-column rules.
#ifndef QUORVEL_BINKD_LINE_H
#define QUORVEL_BINKD_LINE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// A binkd line split into its fields, each a view of the line.
struct BinkdLine {
  char mark = ' ';
  std::string_view date;     // columns 2-7, "31 Dec"
  std::string_view time;     // columns 9-16, "19:39:39"
  uint64_t pid = 0;          // the digits as a number: "[007]" is 7
  std::string_view message;  // everything after "] ", perhaps empty
};

// Whether line may have the shape of a binkd line, by the "[" at column 18
// that starts its PID: false for nearly every other line, at once.
inline bool may_be_binkd_line(std::string_view line) {
  const size_t pid_column = 18;  // the shortest binkd line: a PID of one digit, no message
  return line.size() >= pid_column + 4 && line[pid_column] == '[';
}

// Whether line has the shape of a binkd line; if so its fields go to
// *binkd, otherwise *binkd is left as it was.
bool parse_binkd_line(std::string_view line, BinkdLine *binkd);

// Whether line has the shape of a binkd line. A binkd line longer than a
// line of the log is read as its first piece alone: its later pieces hold
// parts of a path or a list, not lines.
bool is_binkd_line(std::string_view line);

#endif
