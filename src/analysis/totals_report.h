// The first block of the closing report: the column header and the line with
// the date range and every counter.
#ifndef QUORVEL_TOTALS_REPORT_H
#define QUORVEL_TOTALS_REPORT_H

#include "analysis/analysis.h"
#include "analysis/report_sink.h"

void print_totals(const LogTotals *totals, ReportSink *out);

#endif
