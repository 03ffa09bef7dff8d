#include "analysis.h"

#include "binkd_line.h"
#include "counters.h"
#include "line_reader.h"
#include "log_pass.h"

int analyze(Input &log, std::string_view path, Output &out, ReportWriter &report,
            const PassSettings &settings) {
  report.please_wait();
  PhraseScanner scanner(settings.engine);
  Counters counters(settings.tables, settings.key);
  LogPass pass(scanner, counters, report);
  LineReader reader(log, scanner, is_binkd_line);
  LogLine line;
  while (!out.failed()) {
    // While no call waits for its deciding line, the lines without a
    // phrase are passed over, up to the next dated line that counts.
    if (pass.only_phrase_lines_matter()) {
      std::string_view dated =
          reader.skip_lines_without(ANY_LINE_PHRASES, pass.dated_lines_that_count());
      if (!dated.empty())
        pass.take_date(dated);
    }
    if (!reader.next(&line))
      break;
    pass.track(line);
  }
  if (out.failed())
    return -1;
  report.end_of_pass(counters);
  if (!reader.read_failed())
    return 0;
  report.read_error(path);
  return -1;
}
