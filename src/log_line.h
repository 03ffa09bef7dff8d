// What a line of the log is at most: a run of more characters between line
// feeds is read as lines of this many, the reader's pieces.
#ifndef QUORVEL_LOG_LINE_H
#define QUORVEL_LOG_LINE_H

#include <cstddef>

const size_t LONGEST_LINE = 256;

#endif
