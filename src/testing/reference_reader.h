// The reading rule of the log as plainly as it can be written: one
// character at a time from a text-mode stream, into a line of at most LONGEST_LINE.
// The line reader is checked against it.
#ifndef QUORVEL_TESTING_REFERENCE_READER_H
#define QUORVEL_TESTING_REFERENCE_READER_H

#include <string>
#include <vector>

#include "log_line.h"

// A line the reader must give: its text, cut at its first zero byte, and
// whether it is a later piece of a run longer than a line.
struct ReferenceLine {
  std::string text;
  bool later_piece;
};

// The lines of log; a run whose first piece first_piece_only picks (if
// given) gives that piece alone.
std::vector<ReferenceLine> reference_read(const std::string &log,
                                          FirstPieceOnly first_piece_only = nullptr);

// The texts alone.
std::vector<std::string> reference_lines(const std::string &log,
                                         FirstPieceOnly first_piece_only = nullptr);

#endif
