/*
 * Builds one run's scanner, counters, pass and reader afresh, then leaves the reading to read_log.
 */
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
  // Shares its scanner with the reader below, so both use settings.engine.
  LogPass pass(scanner, counters, report);
  LineReader reader(log, scanner, is_binkd_line);
  return read_log(reader, pass, counters, report, out, path);
}
