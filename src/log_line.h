// What a line of the log is at most: a run of more characters between line
// feeds is read as lines of this many, the reader's pieces.
#ifndef QUORVEL_LOG_LINE_H
#define QUORVEL_LOG_LINE_H

#include <cstddef>
#include <string_view>

const size_t LONGEST_LINE = 256;

// Picks, by its first piece, a run longer than a line whose later pieces
// are not lines at all: none of them is read, for any rule.
using FirstPieceOnly = bool (*)(std::string_view first_piece);

#endif
