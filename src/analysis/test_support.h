// Helpers shared by the tests and the fuzz target: the analysis run on bytes
// in memory, and a reference reader that feeds the same lines one character
// at a time, as the reading rules are written, for comparison with the block
// reader.
#ifndef QUORVEL_TEST_SUPPORT_H
#define QUORVEL_TEST_SUPPORT_H

#include <cstddef>
#include <string>

// The report of the whole pass over log, from "Please wait..." to the end of
// the address table, with the source handing out at most max_read bytes per
// read (0: everything at once).
std::string report_of(const std::string &log, size_t max_read = 0);

// The same report, read one character at a time.
std::string reference_report_of(const std::string &log);

#endif
