#include "analysis.h"

#include "address_tally.h"
#include "line_reader.h"
#include "report.h"
#include "session_tracker.h"

int analyze(Input &log, std::string_view path, Output &out, ScanEngine engine,
            std::optional<TallyKey> key) {
  Report report(out);
  report.please_wait();
  PhraseScanner scanner(engine);
  AddressTally tally = key ? AddressTally(*key) : AddressTally();
  SessionTracker tracker(scanner, tally, report);
  LineReader reader(log, scanner);
  LogLine line;
  while (!out.failed()) {
    // While no call waits for its deciding line, the lines without a
    // phrase are passed over; before the first date, up to the first dated
    // line.
    if (tracker.only_phrase_lines_matter()) {
      std::string_view dated =
          reader.skip_lines_without(EVERY_LINE_PHRASES, !tracker.first_date_taken());
      if (!dated.empty())
        tracker.take_date(dated);
    }
    if (!reader.next(&line))
      break;
    tracker.track(line.marked);
  }
  if (out.failed())
    return -1;
  report.totals(tracker.totals());
  report.address_table(tally, tracker.totals());
  if (!reader.read_failed())
    return 0;
  report.read_error(path);
  return -1;
}
