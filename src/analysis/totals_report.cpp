/*
 * Writes the totals header and line, filtering the dates because they come from the log.
 */
#include "analysis/totals_report.h"

#include <cinttypes>

void print_totals(const LogTotals *totals, ReportSink *out) {
  sink_puts(out,
            "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec.");
  sink_puts(out, "\n");
  sink_puts_log_text(out, totals->first_date);
  sink_puts(out, " to ");
  sink_puts_log_text(out, totals->last_date);
  // Bytes are summed before the division, which drops the remainder: 41250 + 3072 + 2048 = 46370
  // bytes show as 45k.
  sink_printf(out, "   %6d     %6d  %6d  %6d  %6u%8" PRIu64 "k%8" PRIu64 "k",
              static_cast<int32_t>(totals->calls_in), static_cast<int32_t>(totals->calls_out),
              static_cast<int32_t>(totals->to_bbs), static_cast<int32_t>(totals->nulls),
              totals->freqs, totals->bytes_sent / 1024, totals->bytes_received / 1024);
}
