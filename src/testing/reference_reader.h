// The reading rule of the log as plainly as it can be written: one
// character at a time from a text-mode stream, into a line of at most 256.
// The line reader is checked against it.
#ifndef QUORVEL_TESTING_REFERENCE_READER_H
#define QUORVEL_TESTING_REFERENCE_READER_H

#include <string>
#include <vector>

// The lines the reader must give for the bytes of a log, each cut at its
// first zero byte.
std::vector<std::string> reference_lines(const std::string &log);

#endif
