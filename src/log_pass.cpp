/*
 * Sends each line to one of two trackers by whether it parses as a binkd line, and tells the skip
 * in read_log which dated lines must stop it.
 */
#include "log_pass.h"

#include "binkd_line.h"

LogPass::LogPass(const PhraseScanner &scanner, Counters &counters, ReportWriter &report)
    : counters_(counters), fixed_(scanner, counters, report), binkd_(counters, report) {}

DatedStop LogPass::dated_lines_that_count() const {
  DatedStop until;
  if (!fixed_.first_date_taken())
    until.kind = DatedStop::ANY;
  else if (counters_.days() != nullptr)
    until = {DatedStop::OTHER_DATE, counters_.date()};
  // With a first date and no day table, kind stays NONE, so no date ends the skip.
  return until;
}

void LogPass::track(const LogLine &line) {
  if (may_be_binkd_line(line.marked.text)) {
    BinkdLine binkd;
    if (parse_binkd_line(line.marked.text, &binkd)) {
      counters_.take_date(binkd.date);  // a binkd line is dated by its columns 2-7
      binkd_.track(binkd);
      after_binkd_line_ = true;
      return;
    }
  }
  // Also reached when may_be_binkd_line() accepts a line but the parse fails.
  after_binkd_line_ = false;
  fixed_.track(line.marked);
}
