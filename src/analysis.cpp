#include "analysis.h"

#include "address_tally.h"
#include "line_reader.h"
#include "report.h"
#include "session_tracker.h"

// The tracker's buffers hold any line the reader gives.
static_assert(SessionTracker::LINE_MAX == LineReader::LINE_MAX, "lines of one length");

int analyze(Input &log, std::string_view path, Output &out, const PassOptions &options) {
  Report report(out);
  return analyze(log, path, out, report, CounterTables(), options);
}

int analyze(Input &log, std::string_view path, Output &out, ReportWriter &report,
            const CounterTables &tables, const PassOptions &options) {
  report.please_wait();
  PhraseScanner scanner(options.scan ? *options.scan : fastest_scan_engine());
  Counters counters(tables, options.tally_key);
  SessionTracker tracker(scanner, counters, report);
  LineReader reader(log, scanner, options.mark_lines);
  MarkedText line;
  while (!out.failed()) {
    if (options.skip_quiet_lines && tracker.only_phrase_lines_matter()) {
      // Before the first date, the reader stops at the first dated line;
      // for the day table, at every dated line, so that each date is taken.
      std::string_view dated =
          reader.skip_lines_without(EVERY_LINE_PHRASES, !tracker.first_date_taken() || tables.days);
      if (!dated.empty())
        tracker.take_date(dated);
    }
    if (!reader.next(&line))
      break;
    tracker.track(line);
  }
  if (out.failed())
    return -1;
  report.end_of_pass(counters);
  if (!reader.read_failed())
    return 0;
  report.read_error(path);
  return -1;
}
