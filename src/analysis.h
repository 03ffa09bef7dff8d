// The one way to run the analysis of a log: the program, the tests and the
// fuzz target all come through here.
#ifndef QUORVEL_ANALYSIS_H
#define QUORVEL_ANALYSIS_H

#include <optional>
#include <string_view>

#include "address_tally.h"
#include "counters.h"
#include "input.h"
#include "output.h"
#include "phrase_scan.h"
#include "report_writer.h"

// How the pass reads the log: the phrase scanner's engine; whether the
// reader passes over the lines that cannot matter (its fast path) or hands
// every line to the tracker; and whether the tracker finds a line's phrases
// from the marks the reader made of its block (their fast path) or looks
// at the whole line. The report is the same either way. The address
// tally's key, if given, is the one it hashes with; otherwise it draws one.
struct PassOptions {
  std::optional<ScanEngine> scan = std::nullopt;  // unset: fastest_scan_engine()
  bool skip_quiet_lines = true;
  bool mark_lines = true;
  std::optional<TallyKey> tally_key = std::nullopt;
};

// The whole pass over the log: "Please wait...", the session and file
// request lines as they are found, the totals and the address table.
// Returns 0, or -1 when a read failed before the end (the report of what was
// read comes first, then the error line naming path). A failed write ends
// the pass at once; out says so.
int analyze(Input &log, std::string_view path, Output &out, const PassOptions &options = {});

// The same pass reported by report (text or JSON) to out, keeping the
// tables asked for; report's end of pass has every counter.
int analyze(Input &log, std::string_view path, Output &out, ReportWriter &report,
            const CounterTables &tables, const PassOptions &options = {});

#endif
