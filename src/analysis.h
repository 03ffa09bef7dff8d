// The one way the program runs the analysis of a log.
#ifndef QUORVEL_ANALYSIS_H
#define QUORVEL_ANALYSIS_H

#include <optional>
#include <string_view>

#include "address_tally.h"
#include "input.h"
#include "output.h"
#include "phrase_scan.h"

// The whole pass over the log: "Please wait...", the session and file
// request lines as they are found, the totals and the address table. The
// phrase scanner works with engine; the address tally hashes with key, or
// draws one if none is given. Returns 0, or -1 when a read failed before the
// end (the report of what was read comes first, then the error line naming
// path). A failed write ends the pass at once; out says so.
int analyze(Input &log, std::string_view path, Output &out, ScanEngine engine,
            std::optional<TallyKey> key);

#endif
