// The log analysis as the front end sees it: the counters and dates of the
// report, the direction of the call being set up, and the single pass.
#ifndef QUORVEL_ANALYSIS_H
#define QUORVEL_ANALYSIS_H

#include <cstdint>

#include "analysis/report_sink.h"

enum CallDirection { CALL_NONE, CALL_INCOMING, CALL_OUTGOING };

struct LogTotals {
  char first_date[7];  // columns 2-7 of the first dated line, empty until set
  char last_date[7];   // columns 2-7 of the last dated line after the first
  uint32_t calls_in;
  uint32_t calls_out;
  uint32_t to_bbs;
  uint32_t nulls;
  uint32_t freqs;
  uint64_t bytes_sent;      // 64-bit sums: a busy system moves more than 4 GiB
  uint64_t bytes_received;  // within one log's span
};

struct ByteSource;

// How many cores the pass may use; 0 (the default) takes the machine's count
// from the C++ library, which does not know the cores that the process is
// confined to. With one core the pass runs on the calling thread alone.
void analysis_use_cores(unsigned cores);

// The whole pass over an open source: prints "Please wait...", the session
// and file request lines as they are found, the totals and the address table.
// The source is closed after the totals, before the address table. Returns
// 0, or -1 when reading failed before the end (the report of what was read is
// printed first, then the error line naming path).
int analyze_source(ByteSource *source, const char *path, ReportSink *out);

#endif
