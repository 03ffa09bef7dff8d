#include "analysis/session_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/log_reader.h"
#include "analysis/test_support.h"

namespace {

struct Counts {
  uint32_t in, out, bbs, nulls, freqs;
};

struct TrackCase {
  const char *name;
  std::vector<std::string> messages;  // each becomes a log line, message at column 23
  std::string printed;                // the session and file request lines
  Counts counts;
};

struct TrackRun {
  LogTotals totals;
  std::string printed;
};

TrackRun track(const std::vector<std::string> &lines) {
  static LogPass pass;
  static ReportSink out;
  TrackRun run;
  sink_init_mem(&out, &run.printed);
  pass_init(&pass, &out);
  for (const std::string &line : lines)
    pass_line(&pass, line.data(), line.size());
  sink_flush(&out);
  run.totals = pass.totals;
  tally_release(&pass.tally);
  return run;
}

// Stands for an empty line among the messages.
const std::string EMPTY_LINE = "<empty line>";

std::vector<std::string> as_lines(const std::vector<std::string> &messages) {
  std::vector<std::string> lines;
  for (const std::string &m : messages)
    lines.push_back(m == EMPTY_LINE ? "" : log_line(m));
  return lines;
}

const std::string ID = "Node (1:2/3@fidonet)";

TEST(SessionTracker, States) {
  const TrackCase cases[] = {
      {"incoming session",
       {"Ring", "Connect 2400/ARQ", ID},
       "\nConnection from Node (1:2/3@fidonet) at 2400/ARQ",
       {1, 0, 0, 0, 0}},
      {"outgoing session",
       {"Dialing 1:2/3", "Connect 9600", ID},
       "\nConnected to Node (1:2/3@fidonet) at 9600",
       {0, 1, 0, 0, 0}},
      {"connect without ring or dialing is outgoing",
       {"Connect 2400", ID},
       "\nConnected to Node (1:2/3@fidonet) at 2400",
       {0, 1, 0, 0, 0}},
      {"RingBack counts as Ring",
       {"RingBack", "Connect 2400", ID},
       "\nConnection from Node (1:2/3@fidonet) at 2400",
       {1, 0, 0, 0, 0}},
      {"lower-case ring is not a Ring",
       {"ring", "Connect 2400", ID},
       "\nConnected to Node (1:2/3@fidonet) at 2400",
       {0, 1, 0, 0, 0}},
      {"Dialing wins over Ring on one line",
       {"Ringing, Dialing", "Connect 2400", ID},
       "\nConnected to Node (1:2/3@fidonet) at 2400",
       {0, 1, 0, 0, 0}},
      {"direction resets after a decided call",
       {"Ring", "Connect 2400", ID, "Connect 2400", ID},
       "\nConnection from Node (1:2/3@fidonet) at 2400"
       "\nConnected to Node (1:2/3@fidonet) at 2400",
       {1, 1, 0, 0, 0}},
      {"pass-over lines leave the call undecided",
       {"Ring", "Connect 2400", "CRC-16", "Modem protocol negotiation filtered", "Intro text",
        "Script x", EMPTY_LINE, ID},
       "\nConnection from Node (1:2/3@fidonet) at 2400",
       {1, 0, 0, 0, 0}},
      {"No Carrier ends the call as a null",
       {"Ring", "Connect 2400", "No Carrier", ID},
       "",
       {1, 0, 0, 1, 0}},
      {"two end-of-call phrases count two nulls",
       {"Ring", "Connect 2400", "Lost Carrier, Keyboard Escape", ID},
       "",
       {1, 0, 0, 2, 0}},
      {"begin while connected is a null", {"Connect 2400", "begin"}, "", {0, 1, 0, 1, 0}},
      {"end-of-call and connect on one line stays connected",
       {"Connect 2400", "No Carrier Connect 1200", ID},
       "\nConnected to Node (1:2/3@fidonet) at er Connect 1200",
       {0, 2, 0, 1, 0}},
      {"end-of-call phrases only count while connected",
       {"No Carrier", "Lost Carrier"},
       "",
       {0, 0, 0, 0, 0}},
      {"null phrases decide a null once",
       {"Connect 2400", "Timeout, Too many errors", ID},
       "",
       {0, 1, 0, 1, 0}},
      {"each null phrase",
       {"Connect 1", "Seconds: 3", "Connect 2", "Timeout", "Connect 3", "Too many errors",
        "Connect 4", "Dialing 1:2/3", "Connect 5", "Connection attempt aborted", "Connect 6",
        "Received: 1/2"},
       "",
       {0, 6, 0, 6, 0}},
      {"Received: without its space is no null",
       {"Connect 2400", "Received:1/2"},
       "\nConnected to Received:1/2 at 2400",
       {0, 1, 0, 0, 0}},
      {"Spawning BBS decides without session or null",
       {"Ring", "Connect 2400", "Spawning BBS"},
       "",
       {1, 0, 1, 0, 0}},
      {"Spawning BBS elsewhere also counts", {"Spawning BBS", "Spawning BBS"}, "", {0, 0, 2, 0, 0}},
      {"End of connection attempt decides without session",
       {"Connect 2400", "End of connection attempt"},
       "",
       {0, 1, 0, 0, 0}},
      {"connect while connected is the deciding line",
       {"Ring", "Connect 2400", "Connect 9600", ID},
       "\nConnection from Connect 9600 at 2400\nConnected to Node (1:2/3@fidonet) at 9600",
       {1, 1, 0, 0, 0}},
      {"connect and Ring while connected counts incoming",
       {"Ring", "Connect 2400", "Ring Connect 9600", ID},
       "\nConnection from Ring Connect 9600 at 2400"
       "\nConnection from Node (1:2/3@fidonet) at nect 9600",
       {2, 0, 0, 0, 0}},
      {"pass-over line with connect counts another call",
       {"Ring", "Connect 2400", "CRC Connect 9600", ID},
       "\nConnection from Node (1:2/3@fidonet) at ect 9600",
       {2, 0, 0, 0, 0}},
      {"Ring while connected decides, then sets incoming",
       {"Connect 2400", "Ring", "Connect 9600", ID},
       "\nConnected to Ring at 2400\nConnection from Node (1:2/3@fidonet) at 9600",
       {1, 1, 0, 0, 0}},
      {"file request with closing parenthesis",
       {"File Request (NEWFILES)"},
       "\n \xC0\xC4 File Request of NEWFILES",
       {0, 0, 0, 0, 1}},
      {"file request without closing parenthesis",
       {"File Request (ALLFILES.ZIP"},
       "\n \xC0\xC4 File Request of ALLFILES.ZIP",
       {0, 0, 0, 0, 1}},
      {"file request name is read from column 37, column 36 is overwritten",
       {"File Request:FILES"},
       "\n \xC0\xC4 File Request of ILES",
       {0, 0, 0, 0, 1}},
      {"short file request line has an empty name",
       {"File Request"},
       "\n \xC0\xC4 File Request of ",
       {0, 0, 0, 0, 1}},
      {"control bytes in a requested name are shown as ?",
       {"File Request (A\x1b[2J\x07)"},
       "\n \xC0\xC4 File Request of A?[2J?",
       {0, 0, 0, 0, 1}},
      {"control bytes in a session line are shown as ?",
       {"Connect 2400\x1b]0;x\x07", "Node\x1b[H (1:2/3@x)\x7f"},
       "\nConnected to Node?[H (1:2/3@x)? at 2400?]0;x?",
       {0, 1, 0, 0, 0}},
  };
  for (const TrackCase &c : cases) {
    TrackRun run = track(as_lines(c.messages));
    EXPECT_EQ(run.printed, c.printed) << c.name;
    const LogTotals &t = run.totals;
    EXPECT_EQ(t.calls_in, c.counts.in) << c.name;
    EXPECT_EQ(t.calls_out, c.counts.out) << c.name;
    EXPECT_EQ(t.to_bbs, c.counts.bbs) << c.name;
    EXPECT_EQ(t.nulls, c.counts.nulls) << c.name;
    EXPECT_EQ(t.freqs, c.counts.freqs) << c.name;
  }
}

TEST(SessionTracker, ShortLinesShowNothingOfEarlierLines) {
  // A long line first, then an identification line of 23 characters and a
  // file request line of 36: neither may show text of the long line.
  std::string long_line = log_line(std::string(200, 'L'));
  std::string id23 = log_line("");
  std::string request36 = log_line("File Request ");
  ASSERT_EQ(id23.size(), 23u);
  ASSERT_EQ(request36.size(), 36u);
  TrackRun run = track({long_line, log_line("Connect 2400"), id23, long_line, request36});
  EXPECT_EQ(run.printed, "\nConnected to  at 2400\n \xC0\xC4 File Request of ");
}

struct ByteCase {
  const char *name;
  std::string message;
  uint64_t received, sent;
};

TEST(SessionTracker, ByteCounts) {
  const ByteCase cases[] = {
      {"received and sent", "Received: 2/41250 Sent: 1/10240", 41250, 10240},
      {"a slash inside the received token", "Received: 1/2048/3 Sent: 4/1024", 2048, 1024},
      {"sent before received", "Sent: 9/999 Received: 8/888", 888, 999},
      {"received word without a slash", "Received: 5 Sent: 3/4096", 0, 4096},
      {"a slash in an address before Received:", "1:2/3 Received: 4/5000", 5000, 0},
      {"no slash at all", "Received: 5 Sent: 6", 0, 0},
      {"Sent: without Received: counts nothing", "Sent: 1/4096", 0, 0},
      {"spaces after the keyword", "Received:    3/300   Sent:  4/400", 300, 400},
      {"no space after the keyword", "Received:3/300 Sent:4/400", 300, 400},
      {"a slash directly followed by a space", "Received: 3/ 300 Sent: 4/400", 0, 400},
      {"tab and sign after the slash", "Received: 3/\t+77 Sent: 4/-0", 77, 0},
      {"a number ends at the first other character", "Received: 3/12abc Sent: 4/9x9", 12, 9},
      {"no digits give 0", "Received: 3/abc Sent: 4/", 0, 0},
      {"2^32 is counted in full", "Received: 1/4294967296 Sent: 1/4294967297", 4294967296ull,
       4294967297ull},
      {"a keyword at the end of the line", "Sent: 1/1 Received:", 0, 1},
      {"the first occurrence of each keyword counts",
       "Received: 1/10 Received: 1/20 Sent: 1/30 Sent: 1/40", 10, 30},
  };
  for (const ByteCase &c : cases) {
    TrackRun run = track({log_line(c.message)});
    EXPECT_EQ(run.totals.bytes_received, c.received) << c.name;
    EXPECT_EQ(run.totals.bytes_sent, c.sent) << c.name;
  }
}

TEST(SessionTracker, NullCallStillCountsItsBytes) {
  // A transfer summary as the line after a connect is a null call, and its
  // byte counts are added all the same.
  TrackRun run = track(as_lines({"Connect 2400", "Received: 1/2048 Sent: 1/1024"}));
  EXPECT_EQ(run.totals.nulls, 1u);
  EXPECT_EQ(run.totals.bytes_received, 2048u);
  EXPECT_EQ(run.totals.bytes_sent, 1024u);
  EXPECT_EQ(run.printed, "");
}

TEST(SessionTracker, NegativeCountsSubtract) {
  TrackRun run =
      track(as_lines({"Received: 1/5000 Sent: 1/3000", "Received: 1/-1000 Sent: 1/-3000"}));
  EXPECT_EQ(run.totals.bytes_received, 4000u);
  EXPECT_EQ(run.totals.bytes_sent, 0u);
}

TEST(SessionTracker, FileRequestMarkChangesTheLaterSteps) {
  // Column 36 becomes "(" before the byte counts and the BBS test read the
  // line: here it breaks "Spawning BBS", and "Received:" on the second line.
  TrackRun bbs = track({log_line("File Request Spawning BBS")});
  EXPECT_EQ(bbs.totals.to_bbs, 0u);
  TrackRun bytes = track({log_line("File Request 1/500 Received: 2/700"),
                          log_line("File Rx Received: 7/100 x File Request")});
  EXPECT_EQ(bytes.totals.bytes_received, 700u);
  EXPECT_EQ(bytes.totals.freqs, 2u);
}

}  // namespace

namespace {

TEST(SessionTracker, TagChangesTheSentCount) {
  // The tag in columns 18-21 becomes "BINK" before the counts are read: it
  // can cut a "Sent:" (then the next one counts), or join the word after a
  // "Sent:" across a space (found by fuzzing). Read in place or from a copy,
  // in one read or many, the line must count as its normalised form.
  struct {
    const char *name;
    std::string line;
    unsigned kb_sent;
  } cases[] = {
      {"Sent: cut by the tag", "+ 14 Jun 10:00:00Sent: Received: 1/1024 Sent: 2/3072", 3},
      {"word after Sent: joined by the tag", "12345678Sent: abcde fg/3072 Received: 1/2048", 3},
      {"Sent: before the tag, word untouched", "1234Sent: 1/5120 xxxxxxx Received: 1/2048", 5},
  };
  for (const auto &c : cases) {
    std::vector<std::string> lines = {log_line("Ring"), c.line};
    std::string log = lines[0] + "\n" + c.line + "\n";
    std::string expected = lines_report_of(lines);
    ASSERT_NE(expected.find(std::string("  ") + std::to_string(c.kb_sent) + "k"), std::string::npos)
        << c.name << ": " << expected;
    for (size_t size : {0, 1, 7, 64})
      EXPECT_EQ(report_of(log, size), expected) << c.name << ", reads of " << size;
  }
}

}  // namespace
