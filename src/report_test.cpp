#include "analysis/totals_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char *HEADER =
    "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec.";

struct TotalsCase {
  const char *name;
  LogTotals totals;
  const char *line;
};

LogTotals totals(const char *first, const char *last, uint32_t in, uint32_t out, uint32_t bbs,
                 uint32_t nulls, uint32_t freqs, uint64_t sent, uint64_t received) {
  LogTotals t;
  strcpy(t.first_date, first);
  strcpy(t.last_date, last);
  t.calls_in = in;
  t.calls_out = out;
  t.to_bbs = bbs;
  t.nulls = nulls;
  t.freqs = freqs;
  t.bytes_sent = sent;
  t.bytes_received = received;
  return t;
}

TEST(TotalsReport, Line) {
  const TotalsCase cases[] = {
      {"all zero, no dates", totals("", "", 0, 0, 0, 0, 0, 0, 0),
       "\n to         0          0       0       0       0       0k       0k"},
      {"the example's totals", totals("14 Jun", "15 Jun", 3, 2, 1, 1, 1, 75776, 46370),
       "\n14 Jun to 15 Jun        3          2       1       1       1      74k      45k"},
      {"one byte short of a kilobyte, and exactly one",
       totals("14 Jun", "", 0, 0, 0, 0, 0, 1023, 1024),
       "\n14 Jun to         0          0       0       0       0       0k       1k"},
      {"sums past 4 GiB print in full", totals("a", "b", 0, 0, 0, 0, 0, 5ull << 30, 4ull << 30),
       "\na to b        0          0       0       0       0 5242880k 4194304k"},
      {"counters wider than their fields widen the line",
       totals("1", "2", 1234567, 7654321, 1000000, 9999999, 12345678, 1ull << 40, 0),
       "\n1 to 2   1234567     7654321  1000000  9999999  12345678"
       "1073741824k       0k"},
      {"file requests print unsigned, calls signed",
       totals("", "", 4294967295u, 0, 0, 0, 4294967295u, 0, 0),
       "\n to        -1          0       0       0  4294967295       0k       0k"},
      {"control bytes in dates are shown as ?", totals("\x1b[1m", "a\x7f", 0, 0, 0, 0, 0, 0, 0),
       "\n?[1m to a?        0          0       0       0       0       0k       0k"},
  };
  for (const TotalsCase &c : cases) {
    std::string text;
    static ReportSink out;
    sink_init_mem(&out, &text);
    print_totals(&c.totals, &out);
    sink_flush(&out);
    EXPECT_EQ(text, std::string(HEADER) + c.line) << c.name;
  }
}

}  // namespace
