// The one way the program runs the analysis of a log.
#ifndef QUORVEL_ANALYSIS_H
#define QUORVEL_ANALYSIS_H

#include <optional>
#include <string_view>

#include "counters.h"
#include "input.h"
#include "keyed_hash.h"
#include "output.h"
#include "phrase_scan.h"
#include "report_writer.h"

// What a run asks of the pass: the phrase scanner's engine, the key the
// address tally and the tables hash with (each draws its own if none is
// given), and the tables to keep beside the totals.
struct PassSettings {
  ScanEngine engine = ScanEngine::SCALAR;
  std::optional<HashKey> key;
  CounterTables tables;
};

// The whole pass over the log, reported by report to out: "Please
// wait...", the session and file request lines as they are found, and at
// the end every counter. Returns 0, or -1 when a read failed before the end
// (the report of what was read comes first, then the error naming path). A
// failed write ends the pass at once; out says so.
int analyze(Input &log, std::string_view path, Output &out, ReportWriter &report,
            const PassSettings &settings);

#endif
