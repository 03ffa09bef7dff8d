// The reading rule of the log as plainly as it can be written: one
// character at a time from a text-mode stream, into a line of at most LONGEST_LINE.
// The line reader is checked against it.
#ifndef QUORVEL_TESTING_REFERENCE_READER_H
#define QUORVEL_TESTING_REFERENCE_READER_H

#include <string>
#include <vector>

// A line the reader must give: its text, cut at its first zero byte, and
// whether it is a later piece of a run longer than a line.
struct ReferenceLine {
  std::string text;
  bool later_piece;
};

std::vector<ReferenceLine> reference_read(const std::string &log);

// The texts alone.
std::vector<std::string> reference_lines(const std::string &log);

#endif
