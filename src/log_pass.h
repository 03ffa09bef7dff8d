// What the pass does with each line the reader gives: a binkd line goes to
// the binkd tracker, any other line to the fixed-column one, both counting
// through the same counters; the date capture is the same for every line.
#ifndef QUORVEL_LOG_PASS_H
#define QUORVEL_LOG_PASS_H

#include <string_view>

#include "binkd_tracker.h"
#include "counters.h"
#include "line_reader.h"
#include "output.h"
#include "phrase_scan.h"
#include "phrases.h"
#include "report_writer.h"
#include "session_tracker.h"

class LogPass {
 public:
  LogPass(const PhraseScanner &scanner, Counters &counters, ReportWriter &report);

  void track(const LogLine &line);

  // Whether the reader is to pass over the lines that may hold no phrase
  // of ANY_LINE_PHRASES: they change nothing but the date (which
  // take_date() takes from the last such line passed over) while no call
  // waits for its deciding line. Not after a binkd line: binkd writes its
  // lines in runs, each with the "] " that starts its messages, and the
  // skip would stop at every one.
  bool skips_quiet_lines() const { return !after_binkd_line_ && fixed_.only_phrase_lines_matter(); }
  void take_date(std::string_view dated) { fixed_.take_date(dated); }
  // The dated lines that change more than the last date, which the skip
  // must not pass over: before the first date, every one (it is the first
  // date); with the day table, each whose date is not the one held (it
  // gets its row).
  DatedStop dated_lines_that_count() const;

 private:
  Counters &counters_;
  SessionTracker fixed_;
  BinkdTracker binkd_;
  bool after_binkd_line_ = false;  // the last line was a binkd line
};

// The pass over the lines that lines gives (the line reader, or in the tests
// one that reads as it does with a fast path left out): while no call waits
// for its deciding line, the lines without a phrase are passed over, up to
// the next dated line that counts, and past it where it holds no phrase:
// its date is taken and the skip goes on. Then every counter is reported. Returns
// 0, or -1 when a write failed or a read failed before the end (the read
// error, naming path, is reported after what was read).
template <typename Lines>
int read_log(Lines &lines, LogPass &pass, Counters &counters, ReportWriter &report, Output &out,
             std::string_view path) {
  LogLine line;
  while (!out.failed()) {
    if (pass.skips_quiet_lines()) {
      LineReader::Skipped skipped;
      do {
        skipped = lines.skip_lines_without(ANY_LINE_PHRASES, pass.dated_lines_that_count());
        if (!skipped.dated.empty())
          pass.take_date(skipped.dated);
      } while (skipped.after_stopping_date);
    }
    if (!lines.next(&line))
      break;
    pass.track(line);
  }
  if (out.failed())
    return -1;
  report.end_of_pass(counters);
  if (!lines.read_failed())
    return 0;
  report.read_error(path);
  return -1;
}

#endif
