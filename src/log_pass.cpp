#include "log_pass.h"

#include "binkd_line.h"

LogPass::LogPass(const PhraseScanner &scanner, Counters &counters, ReportWriter &report)
    : fixed_(scanner, counters, report), binkd_(counters, report) {}

void LogPass::track(const LogLine &line) {
  BinkdLine binkd;
  if (!parse_binkd_line(line.marked.text, &binkd)) {
    fixed_.track(line.marked);
    return;
  }
  fixed_.take_date(line.marked.text);
  binkd_.track(binkd);
}
