// Helpers shared by the tests and the fuzz target: the analysis run on bytes
// in memory, and a reference reader that feeds the same lines one character
// at a time, as the reading rules are written, for comparison with the block
// reader.
#ifndef QUORVEL_TEST_SUPPORT_H
#define QUORVEL_TEST_SUPPORT_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

// The report of the whole pass over log, from "Please wait..." to the end of
// the address table, with the source handing out at most max_read bytes per
// read (0: everything at once).
std::string report_of(const std::string &log, size_t max_read = 0);

// The same report from a pass spread over threads as shape says: workers,
// block size and marks per block (see PassShape), so that small inputs are
// cut into many blocks.
std::string shaped_report_of(const std::string &log, unsigned workers, size_t block_size,
                             size_t marks_per_block, size_t max_read = 0);

// The same report, read one character at a time.
std::string reference_report_of(const std::string &log);

// The report of a pass that is handed these lines as read, with no reader.
std::string lines_report_of(const std::vector<std::string> &lines);

// A log line in the fixed-column layout: flag, date (columns 2-7), time,
// program tag (columns 18-21) and the message from column 23.
std::string log_line(const std::string &message, const char *date = "14 Jun",
                     const char *tag = "BINK");

// The log made of lines, each ended by a line feed.
std::string log_of(std::initializer_list<std::string> lines);

// The closing part of a report: the totals header and line.
std::string totals_block(const char *first, const char *last, int in, int out, int bbs, int nulls,
                         unsigned freqs, unsigned kb_sent, unsigned kb_received);
#endif
