// Every text of the report, as Report writes it: the front end's lines with
// the names from the command line, the pass's lines with text from the log
// made terminal-safe, the totals line and the address table.
#include "report.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testing/recording_output.h"

namespace {

// One printed text and what it must be: print runs against a fresh Report, and text is everything
// that came out, line breaks included. It is a std::string, not a char pointer, so that a case can
// build it, as the ErrorLevel ones do from INT_MIN and INT_MAX.
struct TextCase {
  const char *name;
  std::function<void(Report &)> print;
  std::string text;
};

// Each case's texts, printed on a report of their own.
template <size_t N>
void expect_texts(const TextCase (&cases)[N]) {
  for (const TextCase &c : cases) {
    // A new output and report for each case keep the text of one out of the next, so the order of
    // the cases does not matter.
    RecordingOutput out;
    Report report(out);
    c.print(report);
    // Only the joined text is compared, not how it was split into writes; WhatGoesOutAtOnce checks
    // the split. EXPECT rather than ASSERT lets the later cases run after a mismatch, and the name
    // tells which one failed.
    EXPECT_EQ(out.flushed(), c.text) << c.name;
  }
}

TEST(Report, FrontEndTexts) {
  // The texts open with their line breaks instead of closing with them, so each one ends the line
  // before it. The ErrorLevel alone here also ends with one, as nothing is printed after it.
  const TextCase cases[] = {
      {"banner", [](Report &r) { r.banner(); }, "\nQuorvel v1.2\nAuthor: the Quorvel developers"},
      {"command line",
       [](Report &r) {
         // Each argument goes in angle brackets with a space after it, the last one too, so the
         // expected text ends in a space. An argument with a space inside stays readable as one,
         // and an empty one shows as <>.
         r.command_line({"quorvel", "my log.txt", "second"});
       },
       "\n\nCommand Line = <quorvel> <my log.txt> <second> "},
      {"command line of the program alone", [](Report &r) { r.command_line({"quorvel"}); },
       "\n\nCommand Line = <quorvel> "},
      {"command line with an empty argument",
       [](Report &r) {
         r.command_line({"q", ""});
       },
       "\n\nCommand Line = <q> <> "},
      {"too few parameters", [](Report &r) { r.too_few_parameters(); },
       "\nToo few parameters.\nUsage: quorvel <file_log>"},
      {"checking file", [](Report &r) { r.checking_file("my log.txt"); },
       "\nChecking file <my log.txt>"},
      {"file does not exist", [](Report &r) { r.file_does_not_exist("no such.log"); },
       "\nFile '<no such.log>' does not exist."},
      {"read error", [](Report &r) { r.read_error("/proc/self/mem"); },
       "\nError reading file '</proc/self/mem>'."},
      {"ErrorLevel 0", [](Report &r) { r.error_level(0); }, "\n\nErrorLevel = 0\n"},
      {"ErrorLevel 1", [](Report &r) { r.error_level(1); }, "\n\nErrorLevel = 1\n"},
      {"ErrorLevel -1", [](Report &r) { r.error_level(-1); }, "\n\nErrorLevel = -1\n"},
      {"ErrorLevel 255", [](Report &r) { r.error_level(255); }, "\n\nErrorLevel = 255\n"},
      {"the lowest ErrorLevel", [](Report &r) { r.error_level(INT_MIN); },
       "\n\nErrorLevel = " + std::to_string(INT_MIN) + "\n"},
      {"the highest ErrorLevel", [](Report &r) { r.error_level(INT_MAX); },
       "\n\nErrorLevel = " + std::to_string(INT_MAX) + "\n"},
  };
  expect_texts(cases);
}

TEST(Report, PassLines) {
  // The log's bytes are expected in three groups: control bytes and 0x7F become one ? each, a tab
  // passes, as in the last case, and 0x80 and above pass unchanged. The bytes \xC0\xC4 before
  // "File Request" are the report's own text, written raw and not as UTF-8.
  const TextCase cases[] = {
      {"please wait", [](Report &r) { r.please_wait(); }, "\nPlease wait...\n"},
      {"an incoming session",
       [](Report &r) {
         r.session_line(CallDirection::INCOMING, "Hub Twelve (1:3634/12.1@fidonet)",
                        "14400/ARQ/V42BIS");
       },
       "\nConnection from Hub Twelve (1:3634/12.1@fidonet) at 14400/ARQ/V42BIS"},
      {"an outgoing session",
       [](Report &r) {
         r.session_line(CallDirection::OUTGOING, "Node Forty-Two (1:105/42@fidonet)", "9600/ARQ");
       },
       "\nConnected to Node Forty-Two (1:105/42@fidonet) at 9600/ARQ"},
      // A connect with neither "Ring" nor "Dialing" before it is counted as
      // a call out, and its session is shown as one.
      {"a session of a call with no direction",
       [](Report &r) { r.session_line(CallDirection::NONE, "Node (1:2/3@x)", "2400"); },
       "\nConnected to Node (1:2/3@x) at 2400"},
      {"a session with no text and no connect speed",
       [](Report &r) { r.session_line(CallDirection::INCOMING, "", ""); },
       "\nConnection from  at "},
      {"control bytes of a session line are shown as ?",
       [](Report &r) {
         // Four bytes are replaced here, each by its own ?, so the text keeps its length: \x1b and
         // \x07 in the message, \r and \x7f in the connect text. The rest of the escape sequence,
         // "]0;owned", stays as plain characters.
         r.session_line(CallDirection::OUTGOING, "Evil\x1b]0;owned\x07 (1:2/3@x)", "2400\r\x7f");
       },
       "\nConnected to Evil?]0;owned? (1:2/3@x) at 2400??"},
      {"bytes 0x80 and above of a session line pass",
       [](Report &r) {
         r.session_line(CallDirection::INCOMING, "\x8D\xA5\xE2 (2:5020/1@x)", "\xC4\xFF");
       },
       "\nConnection from \x8D\xA5\xE2 (2:5020/1@x) at \xC4\xFF"},
      {"a file request", [](Report &r) { r.file_request_line("NEWFILES"); },
       "\n \xC0\xC4 File Request of NEWFILES"},
      {"a file request of no name", [](Report &r) { r.file_request_line(""); },
       "\n \xC0\xC4 File Request of "},
      {"control bytes of a requested name are shown as ?",
       [](Report &r) { r.file_request_line("\x1b[2JFILES\tLST"); },
       "\n \xC0\xC4 File Request of ?[2JFILES\tLST"},
  };
  expect_texts(cases);
}

TEST(Report, WhatGoesOutAtOnce) {
  // "Please wait..." shows while the log is read, whatever the output; on a
  // terminal each session and file request line shows as it is found; the
  // other lines wait for the end of the report.
  for (bool terminal : {false, true}) {
    // The flag makes the recorder pass for a terminal or for a file, and the same calls are then
    // made on both.
    RecordingOutput out(terminal);
    Report report(out);
    report.banner();
    report.command_line({"quorvel", "x.log"});
    report.checking_file("x.log");
    // Counted just before please_wait(), so that the growth checked next can only come from that
    // call.
    size_t before = out.writes.size();
    report.please_wait();
    // An ASSERT, because back() on an empty list of writes would be undefined.
    ASSERT_GT(out.writes.size(), before);
    // The last write holds this text and nothing else, so what was printed before it has gone out
    // already, in order, in earlier writes.
    EXPECT_EQ(out.writes.back(), "\nPlease wait...\n") << terminal;
    report.session_line(CallDirection::INCOMING, "Node (1:2/3@x)", "2400");
    report.file_request_line("FILES");
    if (terminal) {
      // The whole sequence of writes on a terminal. The report's own words gather across calls, so
      // the banner and "Command Line = " share a write, as do the space after the last argument
      // and "Checking file ". Each name from the command line is a write of its own, and so is
      // each session or request line.
      EXPECT_EQ(out.writes, std::vector<std::string>(
                                {"\nQuorvel v1.2\nAuthor: the Quorvel developers"
                                 "\n\nCommand Line = ",
                                 "<quorvel>", " ", "<x.log>", " \nChecking file ", "<x.log>",
                                 "\nPlease wait...\n", "\nConnection from Node (1:2/3@x) at 2400",
                                 "\n \xC0\xC4 File Request of FILES"}));
    } else {
      // The session and request lines are still held back here, so the last write has not changed
      // since please_wait().
      EXPECT_EQ(out.writes.back(), "\nPlease wait...\n") << "a file gets the lines in blocks";
    }
    // Taken after the session and request lines, so the check below covers the totals and the
    // ErrorLevel alone, on a terminal as well as in a file.
    size_t written = out.writes.size();
    report.totals(LogTotals());
    report.error_level(0);
    EXPECT_EQ(out.writes.size(), written) << terminal << ": the closing lines wait for a flush";
  }
}

// totals() prints this header before its line each time, so the expected text of every case below
// starts with it.
const char *HEADER =
    "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec.";

LogTotals totals(const char *first, const char *last, uint32_t in, uint32_t out, uint32_t bbs,
                 uint32_t nulls, uint32_t freqs, uint64_t sent, uint64_t received) {
  // The five counters are all uint32_t in a row, so two swapped arguments would compile unnoticed:
  // the order is calls in, calls out, BBS, nulls, requests. The last two arguments are bytes, not
  // kilobytes.
  LogTotals t;
  t.first_date.assign(first);
  t.last_date.assign(last);
  t.calls_in = in;
  t.calls_out = out;
  t.to_bbs = bbs;
  t.nulls = nulls;
  t.freqs = freqs;
  t.bytes_sent = sent;
  t.bytes_received = received;
  return t;
}

TEST(Report, TotalsLine) {
  // Bytes are divided by 1024 and rounded down: 75776 gives 74k, 46370 gives 45k, 1023 gives 0k.
  // The call counters print as signed 32-bit numbers, so 3000000000 shows as 3000000000 -
  // 4294967296 = -1294967296, while the request counter prints unsigned.
  const struct {
    const char *name;
    LogTotals totals;
    // The line after HEADER, from its line break on. Fields are minimum widths and nothing is cut,
    // so a long number pushes the rest to the right; two sums of UINT64_MAX bytes,
    // 18014398509481983k each, stand with no space between them.
    const char *line;
  } cases[] = {
      {"all zero, no dates", totals("", "", 0, 0, 0, 0, 0, 0, 0),
       "\n to         0          0       0       0       0       0k       0k"},
      {"the example's totals", totals("14 Jun", "15 Jun", 3, 2, 1, 1, 1, 75776, 46370),
       "\n14 Jun to 15 Jun        3          2       1       1       1      74k      45k"},
      {"one byte short of a kilobyte, and exactly one",
       totals("14 Jun", "", 0, 0, 0, 0, 0, 1023, 1024),
       "\n14 Jun to         0          0       0       0       0       0k       1k"},
      {"sums past 4 GiB print in full", totals("a", "b", 0, 0, 0, 0, 0, 5ull << 30, 4ull << 30),
       "\na to b        0          0       0       0       0 5242880k 4194304k"},
      {"the largest sums", totals("a", "b", 0, 0, 0, 0, 0, UINT64_MAX, UINT64_MAX),
       "\na to b        0          0       0       0       0"
       "18014398509481983k18014398509481983k"},
      {"counters wider than their fields widen the line",
       totals("1", "2", 1234567, 7654321, 1000000, 9999999, 12345678, 1ull << 40, 0),
       "\n1 to 2   1234567     7654321  1000000  9999999  12345678"
       "1073741824k       0k"},
      {"file requests print unsigned, calls signed",
       totals("", "", 4294967295u, 0, 0, 0, 4294967295u, 0, 0),
       "\n to        -1          0       0       0  4294967295       0k       0k"},
      {"every call counter past 2^31 prints negative",
       totals("", "", 2147483648u, 2147483649u, 4294967294u, 3000000000u, 0, 0, 0),
       "\n to    -2147483648     -2147483647      -2  -1294967296       0       0k       0k"},
      {"control bytes in dates are shown as ?", totals("\x1b[1m", "a\x7f", 0, 0, 0, 0, 0, 0, 0),
       "\n?[1m to a?        0          0       0       0       0       0k       0k"},
      {"dates are at most six characters", totals("14 June", "15 Jun 2027", 0, 0, 0, 0, 0, 0, 0),
       "\n14 Jun to 15 Jun        0          0       0       0       0       0k       0k"},
  };
  for (const auto &c : cases) {
    RecordingOutput out;
    Report report(out);
    report.totals(c.totals);
    EXPECT_EQ(out.flushed(), std::string(HEADER) + c.line) << c.name;
  }
}

// A tally in which address i has sessions[i] sessions, recorded in turn.
void fill(AddressTally &tally, const std::vector<std::pair<std::string, int>> &rows) {
  // Sessions of one address are recorded together and the addresses in the order given, which is
  // the order the rows are expected in. The table shows only what stands between "(" and "@", so
  // an empty address still makes a row, with a blank name.
  for (const auto &row : rows)
    for (int i = 0; i < row.second; i++)
      tally.record("Node (" + row.first + "@fidonet)");
}

std::string table_header(int total) {
  // The total is an int because it can go below zero: no calls in, one BBS caller and no calls out
  // give -1.
  return "\n\nAddress          Calls (%) [Total mailer connections: " + std::to_string(total) + "]";
}

// A row by the rule: the name, padded to 15 or followed by 20 spaces, and
// " - %4d (%4.1f%%)" of the sessions and their share of the divisor.
std::string row(const std::string &shown_name, size_t name_len, int sessions, double divisor) {
  char ending[64];
  // The product is worked out in int before the division by a double, so sessions must stay at
  // 21474836 or below. For 12345 sessions of 15000 it is 1234500 / 15000, printed as 82.3.
  snprintf(ending, sizeof ending, " - %4d (%4.1f%%)", sessions, sessions * 100 / divisor);
  // A name of 5 characters gets 10 spaces and one of 15 gets none, but one of 16 gets 20, so the
  // columns of long names do not line up with the others.
  return "\n" + shown_name + std::string(name_len <= 15 ? 15 - name_len : 20, ' ') + ending;
}

TEST(Report, AddressTable) {
  // The divisor is calls in, less BBS callers, plus calls out: 10 - 4 + 2 = 8, so 3 sessions are
  // 37.5%. A divisor of zero is not special: the floating-point division gives inf, and a divisor
  // of -1 gives -100.0%.
  const struct {
    const char *name;
    std::vector<std::pair<std::string, int>> rows;
    // The order here is in, bbs, out, unlike the in, out, bbs of totals() above; mind it when
    // adding a case.
    uint32_t in, bbs, out;
    std::string table;
  } cases[] = {
      {"no address", {}, 0, 0, 0, table_header(0)},
      {"the example's table",
       {{"1:105/42", 2}, {"1:3634/12.1", 1}},
       3,
       1,
       2,
       table_header(4) + "\n1:105/42        -    2 (50.0%)\n1:3634/12.1     -    1 (25.0%)"},
      {"the mailer connections are calls in less BBS callers, plus calls out",
       {{"1:1/1", 3}},
       10,
       4,
       2,
       table_header(8) + "\n1:1/1           -    3 (37.5%)"},
      {"names of 15, 16 and 19 characters, and the empty one",
       {{"1:234/5678.9012", 1}, {"1:234/5678.90123", 1}, {"1:2345/6789.1234567", 1}, {"", 1}},
       4,
       0,
       0,
       table_header(4) + "\n1:234/5678.9012 -    1 (25.0%)" + "\n1:234/5678.90123" +
           std::string(20, ' ') + " -    1 (25.0%)" + "\n1:2345/6789.1234567" +
           std::string(20, ' ') + " -    1 (25.0%)" + "\n" + std::string(15, ' ') +
           " -    1 (25.0%)"},
      {"a share of all connections",
       {{"1:2/3", 7}},
       7,
       0,
       0,
       table_header(7) + "\n1:2/3           -    7 (100.0%)"},
      {"more sessions than connections",
       {{"1:2/3", 12}},
       1,
       0,
       0,
       table_header(1) + "\n1:2/3           - " + "  12 (1200.0%)"},
      {"no connections",
       {{"1:2/3", 1}},
       1,
       1,
       0,
       table_header(0) + "\n1:2/3           -    1 ( inf%)"},
      {"fewer connections than none",
       {{"1:2/3", 1}},
       0,
       1,
       0,
       table_header(-1) + "\n1:2/3           -    1 (-100.0%)"},
      {"control bytes in a name are shown as ?, and count in its width",
       {{"1:2/\x1b[2J", 1}},
       1,
       0,
       0,
       table_header(1) + "\n1:2/?[2J        -    1 (100.0%)"},
  };
  for (const auto &c : cases) {
    AddressTally tally;
    fill(tally, c.rows);
    // The totals are set apart from the tally, and nothing makes them agree. That is how 12
    // sessions can meet a single connection and show as 1200.0%.
    LogTotals t;
    t.calls_in = c.in;
    t.to_bbs = c.bbs;
    t.calls_out = c.out;
    RecordingOutput out;
    Report report(out);
    report.address_table(tally, t);
    EXPECT_EQ(out.flushed(), c.table) << c.name;
  }
}

TEST(Report, AddressRowsOfManyCounts) {
  // Counts below and above 256, the same count on rows far apart, and one
  // wider than its field; a second table with another divisor from the same
  // report ends its rows with their own shares.
  const std::vector<std::pair<std::string, int>> rows = {
      {"1:1/1", 1},   {"1:1/2", 255}, {"1:1/3", 256},   {"1:1/4", 257}, {"1:1/5", 1},
      {"1:1/6", 300}, {"1:1/7", 255}, {"1:1/8", 12345}, {"1:1/9", 300}};
  AddressTally tally;
  fill(tally, rows);
  RecordingOutput out;
  Report report(out);
  // Collects the text of both tables, since the output is compared once, after the second.
  std::string expected;
  for (uint32_t calls_in : {15000u, 30000u}) {
    LogTotals t;
    t.calls_in = calls_in;
    // The same tally is printed twice, so printing must leave its counts as they were; only the
    // divisor changes, from 15000 to 30000.
    report.address_table(tally, t);
    expected += table_header(static_cast<int>(calls_in));
    for (const auto &r : rows)
      expected += row(r.first, r.first.size(), r.second, calls_in);
  }
  EXPECT_EQ(out.flushed(), expected);
  // The expected rows come from row(), so this pins one of them to a literal: a mistake in the
  // helper can't pass by matching itself. It also shows five digits widening the four-wide count.
  ASSERT_NE(expected.find("\n1:1/8           - 12345 (82.3%)"), std::string::npos);
}

// The table per remote system: a header, then a line per row in fixed
// columns that widen, never cut; log text made terminal-safe; no spaces
// after the last text of a line.
TEST(Report, NodeTable) {
  // Hides the totals header of the same name within this test. As a std::string it can be joined
  // to the literals below with +.
  const std::string HEADER =
      "\n\nAddress                  In     Out  Failed  Freq's   KB/Sent   KB/Rec.  First   Last";
  const TextCase cases[] = {
      {"no systems: the header alone",
       [](Report &r) {
         NodeTable nodes;
         r.node_table(nodes);
       },
       HEADER},
      {"a system of each kind",
       [](Report &r) {
         NodeTable nodes;
         // The id returned here lets the next calls count for the same system without its name;
         // the table also takes a name, as in the calls for the other systems. The row shows the
         // address without "@fidonet".
         NodeId out =
             nodes.count_session("2:5020/1600.7@fidonet", CallDirection::OUTGOING, "31 Dec");
         nodes.count_freq(out, "31 Dec");
         // 129356 bytes are 126k and 35278 are 34k. The date is later than the session's, so First
         // stays 31 Dec and Last becomes 01 Jan.
         nodes.add_bytes(out, 129356, 35278, "01 Jan");
         nodes.count_failed("1234567890123456789", "31 Dec");
         // "1 Jan" is one character short of the date column: it is padded under First, but not
         // under Last, where the line ends.
         nodes.count_session("2:1/1", CallDirection::INCOMING, "1 Jan");
         r.node_table(nodes);
       },
       HEADER + "\n2:5020/1600.7             0       1       0       1      126k       34k  31 Dec "
                " 01 Jan"
                "\n1234567890123456789       0       0       1       0        0k        0k  31 Dec "
                " 31 Dec"
                "\n2:1/1                     1       0       0       0        0k        0k  1 Jan  "
                " 1 Jan"},
      {"KB rounded down, a column widened by the largest sum",
       [](Report &r) {
         NodeTable nodes;
         // Bytes alone make a row, with no session counted. 1023 bytes received round down to 0k,
         // and the sent sum widens its own column in this row only.
         nodes.add_bytes("2:1/1", UINT64_MAX, 1023, "31 Dec");
         nodes.add_bytes("2:1/2", 1024, 2047, "31 Dec");
         r.node_table(nodes);
       },
       HEADER +
           "\n2:1/1                     0       0       0       0 18014398509481983k        0k  "
           "31 Dec  31 Dec"
           "\n2:1/2                     0       0       0       0        1k        1k  31 Dec  31 "
           "Dec"},
      {"control bytes of the log shown as ?, empty dates leave no spaces",
       [](Report &r) {
         NodeTable nodes;
         nodes.count_session("2:1/1\x1b[2J", CallDirection::INCOMING, "");
         NodeId next = nodes.count_session("2:1/2", CallDirection::INCOMING, "");
         // The first date was empty and stays so: its column is left blank and this date goes
         // under Last. The literal is in two parts because a hex escape takes all the hex digits
         // that follow, so the 1 would join \x07.
         nodes.count_freq(next,
                          "\x07"
                          "1 Dec");
         NodeId last = nodes.count_session("2:1/3", CallDirection::INCOMING, "31 Dec");
         // An empty date replaces the last one too, so the row ends after First, with no spaces
         // behind it.
         nodes.count_freq(last, "");
         r.node_table(nodes);
       },
       HEADER +
           "\n2:1/1?[2J                 1       0       0       0        0k        0k"
           "\n2:1/2                     1       0       0       1        0k        0k          ?1 "
           "Dec"
           "\n2:1/3                     1       0       0       1        0k        0k  31 Dec"},
  };
  expect_texts(cases);
}

// The table per day, in the columns of the totals line with the session
// lines after them.
TEST(Report, DayTable) {
  const std::string HEADER =
      "\n\nDate              CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec.  "
      "Sessions";
  const TextCase cases[] = {
      {"no dates: the header alone",
       [](Report &r) {
         DayTable days;
         r.day_table(days);
       },
       HEADER},
      {"the undated row, a counted date and one with nothing counted",
       [](Report &r) {
         DayTable days;
         // Counted before any date is taken, so it goes to a row with a blank date at the top. The
         // next case counts nothing before its date and has no such row.
         days.count_session();
         days.take_date("31 Dec");
         // Counts go to the date taken last, here 31 Dec.
         days.count_call_in(), days.count_call_out(), days.count_call_out(), days.count_to_bbs();
         days.count_null(), days.count_freq(), days.count_session();
         days.add_bytes(129356, 37500);
         // Taking a date is enough to make its row, which prints as zeros.
         days.take_date("1 Jan");
         r.day_table(days);
       },
       HEADER + "\n                        0          0       0       0       0       0k       0k  "
                "       1"
                "\n31 Dec                  1          2       1       1       1     126k      36k  "
                "       1"
                "\n1 Jan                   0          0       0       0       0       0k       0k  "
                "       0"},
      {"columns widened, log text made terminal-safe",
       [](Report &r) {
         DayTable days;
         days.take_date(
             "\x1b"
             "1 Dec");
         // Counted one by one, as the table is given no number to add: 12345678 is wider than the
         // CallsIn field, and the rest of the line moves right.
         for (int i = 0; i < 12345678; i++)
           days.count_call_in();
         // Unlike in the totals line, a space still stands before a sum this wide.
         days.add_bytes(UINT64_MAX, 0);
         r.day_table(days);
       },
       HEADER + "\n?1 Dec             12345678          0       0       0       0 "
                "18014398509481983k       0k         0"},
  };
  expect_texts(cases);
}

}  // namespace
