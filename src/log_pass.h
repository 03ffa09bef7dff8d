// What the pass does with each line the reader gives: a binkd line goes to
// the binkd tracker, any other line to the fixed-column one, both counting
// through the same counters; the date capture is the same for every line.
#ifndef QUORVEL_LOG_PASS_H
#define QUORVEL_LOG_PASS_H

#include <string_view>

#include "binkd_tracker.h"
#include "counters.h"
#include "line_reader.h"
#include "phrase_scan.h"
#include "phrases.h"
#include "report_writer.h"
#include "session_tracker.h"

class LogPass {
 public:
  LogPass(const PhraseScanner &scanner, Counters &counters, ReportWriter &report);

  void track(const LogLine &line);

  // While this holds, a line that may hold no phrase of ANY_LINE_PHRASES
  // changes nothing but the date, which take_date() takes from the last
  // such line passed over.
  bool only_phrase_lines_matter() const { return fixed_.only_phrase_lines_matter(); }
  void take_date(std::string_view dated) { fixed_.take_date(dated); }
  // The dated lines that change more than the last date, which the skip
  // must not pass over: before the first date, every one (it is the first
  // date); with the day table, each whose date is not the one held (it
  // gets its row).
  DatedStop dated_lines_that_count() const;

 private:
  const Counters &counters_;
  SessionTracker fixed_;
  BinkdTracker binkd_;
};

#endif
