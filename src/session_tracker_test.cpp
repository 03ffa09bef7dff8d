/*
 * Log lines are run through a real SessionTracker, and what it prints, counts and remembers is
 * compared with expected values. as_lines() turns short messages into whole log lines, HandedLine
 * puts each line into a larger buffer as a reader would, and track() feeds them in order to one
 * tracker and gathers the outcome in a TrackRun. The state of a call carries over from line to
 * line, so the order of the lines within a case matters. Tests that loop over track_ways() demand
 * the same result from each scanner engine, with and without marks.
 */
#include "session_tracker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report.h"
#include "testing/test_logs.h"

namespace {

// How the lines reach the tracker: the scanner's engine, and whether each
// line comes with the marks of a stretch it lies in, as the reader gives
// them, or without.
struct TrackWay {
  ScanEngine engine;
  bool marked;
};

// Both settings of marked for each engine that scan_engines() lists, so a case run over these ways
// covers the marked and the unmarked search of every one of them.
std::vector<TrackWay> track_ways() {
  std::vector<TrackWay> ways;
  for (ScanEngine engine : scan_engines())
    for (bool marked : {false, true})
      ways.push_back({engine, marked});
  return ways;
}

std::string describe(const TrackWay &way) {
  return std::string(name_of(way.engine)) + (way.marked ? ", marked lines" : ", unmarked lines");
}

// A line as the reader hands it over: in a stretch of the log, with the
// scanner's padding behind it, and with the marks of the whole stretch if
// the way says so. The line starts at a place that depends on its number,
// so that it starts at different places of the 64-byte words of marks.
class HandedLine {
 public:
  HandedLine(const std::string &line, size_t number, const PhraseScanner &scanner, bool marked)
      : before_(number * 29 % 130) {
    // Filler without phrases, whose last byte becomes a line feed, so that the line starts where a
    // line of a log would. Line number 0 has no filler, and back() on an empty string would be
    // undefined, hence the test.
    std::string stretch = std::string(before_, 'q');
    if (before_ > 0)
      stretch.back() = '\n';
    // The text behind the line holds phrases on purpose. Their marks can lie in the same 64-bit
    // word as the line's last ones, so a search that does not stop at the line's end would find a
    // "Ring" or "Connect " that is not the line's.
    stretch += line + "\nRing Connect \n";
    // The parentheses zero the whole array. The padding must exist because the engines and the
    // tracker's fixed-size copy read past the text, and it holds zero bytes rather than leftovers,
    // so results do not vary from run to run.
    bytes_.reset(new char[stretch.size() + SCAN_PADDING]());
    stretch.copy(bytes_.get(), stretch.size());
    // The view covers the line alone, without its line feed, but points into the stretch, so that
    // bytes before and behind it can be read.
    text_.text = std::string_view(bytes_.get() + before_, line.size());
    if (marked) {
      // A line made from the marks may be read up to the word after its
      // last byte's word.
      size_t words = (stretch.size() + 63) / 64 + 1;
      // Zeroed, since the mark loop writes only the words the stretch reaches: 100 bytes fill two
      // words, and the third, allocated as the spare one, must read as no marks.
      for (auto *a : {&line_feeds_, &colons_, &every_line_, &phrases_})
        a->reset(new uint64_t[words]());
      scanner.mark(std::string_view(bytes_.get(), stretch.size()),
                   {line_feeds_.get(), colons_.get(), every_line_.get(), phrases_.get()});
      text_.every_line_starts = every_line_.get();
      text_.phrase_starts = phrases_.get();
      // The marks count from the start of the stretch, so this is the bit of the line's first
      // byte. Without it the marks of the filler would be taken for the line's.
      text_.first = before_;
    }
  }
  // The text and its marks point into arrays this object owns, so the reference and any view taken
  // from it hold only while the HandedLine lives.
  const MarkedText &text() const { return text_; }

 private:
  size_t before_;
  std::unique_ptr<char[]> bytes_;
  std::unique_ptr<uint64_t[]> line_feeds_, colons_, every_line_, phrases_;
  MarkedText text_;
};

struct TrackRun {
  // A copy, as the tracker and its counters are gone when track() returns.
  LogTotals totals;
  std::string printed;  // the session and file request lines
  std::string table;    // the address table
  bool connected;
  CallDirection direction;
  // The tracker derives this from its connected state, but it is kept apart here so that a test
  // can check the public answer the reader relies on.
  bool only_phrase_lines_matter;
  bool first_date_taken;
};

// Runs one case on a new scanner, counters, report and tracker, so nothing carries over between
// cases. Without a way given, the scalar engine reads unmarked lines, which is enough for tests
// that are not about the search for phrases.
TrackRun track(const std::vector<std::string> &lines,
               const TrackWay &way = {ScanEngine::SCALAR, false}) {
  StringOutput out(CopyEngine::SCALAR);
  Report report(out);
  PhraseScanner scanner(way.engine);
  Counters counters;
  SessionTracker tracker(scanner, counters, report);
  // The temporary lives to the end of the full expression, thus through the whole track() call,
  // and its buffer is freed before the next line. Whatever a later line needs, such as the connect
  // information, must have been copied by the tracker by then.
  for (size_t i = 0; i < lines.size(); i++)
    tracker.track(HandedLine(lines[i], i, scanner, way.marked).text());
  TrackRun run;
  run.printed = out.text();
  run.totals = tracker.totals();
  run.connected = tracker.connected();
  run.direction = tracker.direction();
  run.only_phrase_lines_matter = tracker.only_phrase_lines_matter();
  run.first_date_taken = tracker.first_date_taken();
  // The table goes through a report and an output of its own, so that it does not mix with the
  // session and file request lines.
  StringOutput table(CopyEngine::SCALAR);
  Report(table).address_table(counters.tally(), tracker.totals());
  run.table = table.text();
  return run;
}

// Stands for an empty line among the messages.
const std::string EMPTY_LINE = "<empty line>";

// Each message becomes a log line with the message at column 23; one that
// starts with "+ " is a whole line already.
std::vector<std::string> as_lines(const std::vector<std::string> &messages) {
  // The prefix "+ " marks a line whose own columns matter, such as one with another tag or one
  // that stops after the time. A message that itself started with "+ " could therefore not be
  // given in the short form.
  std::vector<std::string> lines;
  for (const std::string &m : messages)
    lines.push_back(m == EMPTY_LINE ? "" : m.compare(0, 2, "+ ") == 0 ? m : log_line(m));
  return lines;
}

// An identification line: it holds none of the phrases that end, void or pass over a call, so
// after a connect it makes a session. Its system name is "Node", the text before the first "("
// without the trailing space.
const std::string ID = "Node (1:2/3@fidonet)";

// Calls are counted at the connect, by the direction known then, and not at the session line. A
// call that ends as a null thus appears both in in or out and in nulls.
struct Counts {
  uint32_t in, out, bbs, nulls, freqs;
};

struct TrackCase {
  const char *name;
  std::vector<std::string> messages;
  std::string printed;  // the session and file request lines
  Counts counts;
};

TEST(SessionTracker, States) {
  // Connect text is cut at column 31 wherever the phrase stands. In "No Carrier Connect 1200" the
  // message starts at column 23, so 8 characters are dropped and "er Connect 1200" is left. That
  // line first ends the call as a null and then connects again, as the deciding step runs before
  // the connect step; hence two calls and one null. In the same way "Ring Connect 9600" leaves
  // "nect 9600", and its "Ring" is taken before the connect is counted, so the call is incoming.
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
      {"begin under another program's tag is a null",
       {"Connect 2400", "+ 14 Jun 10:00:00 EMSI begin"},
       "",
       {0, 1, 0, 1, 0}},
      {"Intro under another program's tag passes over",
       {"Ring", "Connect 2400", "+ 14 Jun 10:00:00 XYZW Intro", ID},
       "\nConnection from Node (1:2/3@fidonet) at 2400",
       {1, 0, 0, 0, 0}},
      {"the tag's last letter starts Keyboard Escape, which ends the call",
       {"Connect 2400", "+ 14 Jun 10:00:00 TOSkeyboard Escape", ID},
       "",
       {0, 1, 0, 1, 0}},
      {"under another tag a phrase after the tag still counts",
       {"+ 14 Jun 10:00:00 TOSS Ring", "+ 14 Jun 10:00:00 TOSS Connect 2400",
        "+ 14 Jun 10:00:01 TOSS " + ID},
       "\nConnection from Node (1:2/3@fidonet) at 2400",
       {1, 0, 0, 0, 0}},
      {"a line too short for a message decides the call",
       {"Connect 2400", "+ 14 Jun 10:00:00"},
       "\nConnected to  at 2400",
       {0, 1, 0, 0, 0}},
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
      {"a connect line of 31 characters has no connect text",
       {"Connect ", ID},
       "\nConnected to Node (1:2/3@fidonet) at ",
       {0, 1, 0, 0, 0}},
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
      {"a file request decides a call and is counted",
       {"Connect 2400", "File Request (A)"},
       "\nConnected to File Request (A) at 2400\n \xC0\xC4 File Request of A",
       {0, 1, 0, 0, 1}},
      {"control bytes in a requested name are shown as ?",
       {"File Request (A\x1b[2J\x07)"},
       "\n \xC0\xC4 File Request of A?[2J?",
       {0, 0, 0, 0, 1}},
      // Connect texts of up to 32 characters are copied as 32, longer ones
      // as long as they are: each session line shows its own one whole.
      {"connect texts about 32 characters long, one after another",
       {"Connect " + std::string(33, '3'), ID, "Connect " + std::string(32, '2'), ID,
        "Connect " + std::string(31, '1'), ID, "Connect 9600", ID},
       "\nConnected to Node (1:2/3@fidonet) at " + std::string(33, '3') +
           "\nConnected to Node (1:2/3@fidonet) at " + std::string(32, '2') +
           "\nConnected to Node (1:2/3@fidonet) at " + std::string(31, '1') +
           "\nConnected to Node (1:2/3@fidonet) at 9600",
       {0, 4, 0, 0, 0}},
      {"connect text to the end of a line of 256 characters",
       {"Connect " + std::string(225, 'C'), ID},
       "\nConnected to Node (1:2/3@fidonet) at " + std::string(225, 'C'),
       {0, 1, 0, 0, 0}},
      {"control bytes in a session line are shown as ?",
       {"Connect 2400\x1b]0;x\x07", "Node\x1b[H (1:2/3@x)\x7f"},
       "\nConnected to Node?[H (1:2/3@x)? at 2400?]0;x?",
       {0, 1, 0, 0, 0}},
  };
  // The tag and the mark column explain two more rows. "TOSk" in columns 18-21 becomes "BINK",
  // whose K joins "eyboard Escape" into an end-of-call phrase. In "File Request:FILES" the colon
  // is at column 35 and the F at column 36, which is overwritten by "(", so the name from column
  // 37 is "ILES".
  for (const TrackCase &c : cases) {
    for (const TrackWay &way : track_ways()) {
      TrackRun run = track(as_lines(c.messages), way);
      EXPECT_EQ(run.printed, c.printed) << c.name << " (" << describe(way) << ")";
      // In the row of 225 C's, 23 columns, the 8 characters of "Connect " and the text make 256,
      // so the longer copy is taken. The rows of 33, 32 and 31 characters lie on both sides of the
      // fixed-size copy, and a shorter text after a longer one must not show its rest.
      const LogTotals &t = run.totals;
      EXPECT_EQ(t.calls_in, c.counts.in) << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(t.calls_out, c.counts.out) << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(t.to_bbs, c.counts.bbs) << c.name << " (" << describe(way) << ")";
      // End-of-call phrases count a null for each phrase found, while the other null phrases count
      // one for the line: "Lost Carrier, Keyboard Escape" gives 2, "Timeout, Too many errors"
      // gives 1.
      EXPECT_EQ(t.nulls, c.counts.nulls) << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(t.freqs, c.counts.freqs) << c.name << " (" << describe(way) << ")";
    }
  }
}

// Looks at the state left after the last line rather than at what was printed, since that state
// decides how the next line is read.
TEST(SessionTracker, CallStateAfterTheLines) {
  struct {
    const char *name;
    std::vector<std::string> lines;
    bool connected;
    // The direction is set by "Ring" or "Dialing", survives the connect and the lines passed over,
    // and is cleared when the call is decided. A deciding line that itself holds "Dialing" sets it
    // anew after the clearing, so that row ends as OUTGOING and not NONE.
    CallDirection direction;
    // The opposite of connected in each row: while a call waits for its deciding line, even a line
    // without phrases can turn it into a session.
    bool only_phrase_lines_matter;
    // Needs a colon somewhere in a line, not a valid date. The rows without one leave it false,
    // even the one that goes through a whole call.
    bool first_date_taken;
  } cases[] = {
      {"nothing read", {}, false, CallDirection::NONE, true, false},
      {"an undated line", {"no colon here"}, false, CallDirection::NONE, true, false},
      {"a dated line", {log_line("begin")}, false, CallDirection::NONE, true, true},
      {"Ring", {log_line("Ring")}, false, CallDirection::INCOMING, true, true},
      {"Dialing", {log_line("Dialing 1:2/3")}, false, CallDirection::OUTGOING, true, true},
      {"connected after Ring",
       {log_line("Ring"), log_line("Connect 2400")},
       true,
       CallDirection::INCOMING,
       false,
       true},
      {"a connect without a direction keeps none",
       {log_line("Connect 2400")},
       true,
       CallDirection::NONE,
       false,
       true},
      {"still connected after a pass-over line and an empty one",
       {log_line("Dialing 1:2/3"), log_line("Connect 2400"), log_line("CRC-32"), ""},
       true,
       CallDirection::OUTGOING,
       false,
       true},
      {"a session ends the call",
       {log_line("Ring"), log_line("Connect 2400"), log_line(ID)},
       false,
       CallDirection::NONE,
       true,
       true},
      {"a null ends the call",
       {log_line("Ring"), log_line("Connect 2400"), log_line("Lost Carrier")},
       false,
       CallDirection::NONE,
       true,
       true},
      {"Dialing as the deciding line is a null, then outgoing",
       {log_line("Ring"), log_line("Connect 2400"), log_line("Dialing 1:2/3")},
       false,
       CallDirection::OUTGOING,
       true,
       true},
      {"Ring as the deciding line is a session, then incoming",
       {log_line("Connect 2400"), log_line("Ring")},
       false,
       CallDirection::INCOMING,
       true,
       true},
      {"an undated call: no first date yet",
       {"Ring", "Connect 2400", "Node Seven"},
       false,
       CallDirection::NONE,
       true,
       false},
  };
  for (const auto &c : cases) {
    for (const TrackWay &way : track_ways()) {
      TrackRun run = track(c.lines, way);
      EXPECT_EQ(run.connected, c.connected) << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(run.direction, c.direction) << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(run.only_phrase_lines_matter, c.only_phrase_lines_matter)
          << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(run.first_date_taken, c.first_date_taken) << c.name << " (" << describe(way) << ")";
    }
  }
}

TEST(SessionTracker, QuietLineChangesOnlyTheDate) {
  // While no call waits for its deciding line, a line without a phrase of
  // the every-line set changes nothing but the last date: take_date() on
  // it, as the reader's fast path does, leaves the tracker as track() does.
  const std::vector<std::string> before = {log_line("Ring", "13 Jun"), log_line("Connect 2400"),
                                           log_line(ID), log_line("Received: 1/2048 Sent: 1/1")};
  // The lines hold no every-line phrase, though several hold phrases that count after a connect,
  // such as "No Carrier" and "begin". The last one holds near misses: "Connect" stands at its end,
  // without the space that belongs to the phrase.
  const std::string quiet[] = {
      log_line("quiet", "15 Jun"),
      "no colon",
      "",
      "ab:",
      ":",
      log_line("No Carrier"),
      log_line("begin", "16 Jun", "EMSI"),
      log_line("CRC-32 Timeout Seconds: 5"),
      log_line("Node (1:9/9@x)"),
      log_line("File Requst Receivd: 1/2 Sent: 1/2 Spawning BB Rin Dialin Connect"),
  };
  for (const std::string &line : quiet) {
    // Two complete sets that share only the scanner. Both go through the same lines first, so any
    // difference at the end comes from the one quiet line.
    StringOutput out_tracked(CopyEngine::SCALAR), out_dated(CopyEngine::SCALAR);
    Report report_tracked(out_tracked), report_dated(out_dated);
    PhraseScanner scanner(ScanEngine::SCALAR);
    Counters counters_tracked, counters_dated;
    SessionTracker tracked(scanner, counters_tracked, report_tracked);
    SessionTracker dated(scanner, counters_dated, report_dated);
    for (size_t i = 0; i < before.size(); i++) {
      tracked.track(HandedLine(before[i], i, scanner, false).text());
      dated.track(HandedLine(before[i], i, scanner, false).text());
    }
    // The condition under which take_date() may stand in for track(). The identification line in
    // before has decided the call; were it still open, a quiet line could become its session and
    // the comparison would mean nothing.
    ASSERT_TRUE(tracked.only_phrase_lines_matter());
    // Kept in a variable, not a temporary, as both trackers read the same buffer.
    HandedLine handed(line, 0, scanner, false);
    tracked.track(handed.text());
    dated.take_date(handed.text().text);
    const LogTotals &a = tracked.totals(), &b = dated.totals();
    EXPECT_EQ(a.first_date.view(), b.first_date.view()) << line;
    EXPECT_EQ(a.last_date.view(), b.last_date.view()) << line;
    EXPECT_EQ(a.calls_in, b.calls_in) << line;
    EXPECT_EQ(a.calls_out, b.calls_out) << line;
    EXPECT_EQ(a.to_bbs, b.to_bbs) << line;
    EXPECT_EQ(a.nulls, b.nulls) << line;
    EXPECT_EQ(a.freqs, b.freqs) << line;
    EXPECT_EQ(a.bytes_sent, b.bytes_sent) << line;
    EXPECT_EQ(a.bytes_received, b.bytes_received) << line;
    EXPECT_EQ(tracked.direction(), dated.direction()) << line;
    EXPECT_EQ(tracked.connected(), dated.connected()) << line;
    // Catches a quiet line that prints a session or file request line even if no count shows it.
    EXPECT_EQ(out_tracked.text(), out_dated.text()) << line;
  }
}

TEST(SessionTracker, DatesOfTheLines) {
  // The date is columns 2-7, or what the line has of them: "ABCDEFGH:" gives "CDEFGH" and "xy:"
  // gives ":". The first dated line fills the first date alone, so a case with one dated line
  // expects an empty last date. "a:" counts as dated although its date is empty, which is why the
  // ":cd" of the next line becomes the last date and not the first.
  struct {
    const char *name;
    std::vector<std::string> lines;
    const char *first;
    const char *last;
  } cases[] = {
      {"the first date stays, the last follows",
       {log_line("a", "13 Jun"), log_line("b", "14 Jun"), log_line("c", "15 Jun")},
       "13 Jun",
       "15 Jun"},
      {"a line with a colon anywhere is dated", {"xy:", "ABCDEFGH:"}, ":", "CDEFGH"},
      {"an undated line changes no date", {log_line("a", "13 Jun"), "+ 14 Jun x"}, "13 Jun", ""},
      {"a line of two characters gives an empty date", {"a:", "ab:cd"}, "", ":cd"},
      {"the date of a phrase line is taken",
       {log_line("Ring", "13 Jun"), log_line("Connect 2400", "14 Jun")},
       "13 Jun",
       "14 Jun"},
  };
  for (const auto &c : cases) {
    for (const TrackWay &way : track_ways()) {
      TrackRun run = track(c.lines, way);
      EXPECT_EQ(run.totals.first_date.view(), c.first) << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(run.totals.last_date.view(), c.last) << c.name << " (" << describe(way) << ")";
    }
  }
}

// The percentages are of all five connects, including the session without an address and the call
// that "No Carrier" ended. Two sessions of 1:2/3 are therefore 40.0% and one of 2:5020/1.5 is
// 20.0%, and the rows do not add up to 100%.
TEST(SessionTracker, SessionsAreTallied) {
  TrackRun run = track(as_lines({"Ring", "Connect 2400", ID, "Dialing", "Connect 9600",
                                 "Hub (2:5020/1.5@fidonet)", "Connect 1200", ID, "Connect 1200",
                                 "No address here", "Connect 2400", "No Carrier"}));
  EXPECT_EQ(run.table,
            "\n\nAddress          Calls (%) [Total mailer connections: 5]"
            "\n1:2/3           -    2 (40.0%)"
            "\n2:5020/1.5      -    1 (20.0%)");
}

TEST(SessionTracker, ShortLinesShowNothingOfEarlierLines) {
  // A long line first, then an identification line of 23 characters and a
  // file request line of 36: neither may show text of the long line, whether
  // the line is read in place or from the tracker's own copy (another tag).
  for (const char *tag : {"BINK", "XXXX"}) {
    // Read under "XXXX", this line is copied into the tracker's buffer to get its tag, and its L's
    // stay there behind any shorter line copied later. It comes again before the file request, so
    // that the buffer is full of them once more.
    std::string long_line = log_line(std::string(200, 'L'), "14 Jun", tag);
    std::string id23 = log_line("", "14 Jun", tag);
    std::string request36 = log_line("File Request ", "14 Jun", tag);
    // The two sizes are the borders themselves. At 23 characters the message is empty; at 36 the
    // mark is written just behind the last character, the line grows to 37, and the name from
    // column 37 on must be empty instead of showing an L. A changed log_line() would otherwise
    // move the lines off these borders unnoticed.
    ASSERT_EQ(id23.size(), 23u);
    ASSERT_EQ(request36.size(), 36u);
    for (const TrackWay &way : track_ways()) {
      TrackRun run = track({long_line, log_line("Connect 2400"), id23, long_line, request36}, way);
      EXPECT_EQ(run.printed, "\nConnected to  at 2400\n \xC0\xC4 File Request of ")
          << tag << " (" << describe(way) << ")";
    }
  }
}

struct ByteCase {
  const char *name;
  std::string message;
  // Received comes first here, whatever the order in the message; the tracker looks for each
  // keyword on its own.
  uint64_t received, sent;
};

TEST(SessionTracker, ByteCounts) {
  // A count starts after the first "/" of the word behind its keyword, and only a space ends a
  // word. "1/2048/3" leaves "2048/3", whose digits stop at the second slash: 2048. A tab stays in
  // the word and is skipped as a blank, so "3/\t+77" gives 77, while in "3/\t 300" the space ends
  // the word before any digit: 0. A value wraps at 2^64, so 18446744073709551617 gives 1. "Sent:"
  // alone counts nothing, as the counts are read only on a line that holds "Received:".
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
      {"a space after the tab ends the word", "Received: 3/\t 300 Sent: 4/\t\t 400", 0, 0},
      {"a space after the sign ends the word", "Received: 3/- 300 Sent: 4/+ 400", 0, 0},
      {"a number ends at the first other character", "Received: 3/12abc Sent: 4/9x9", 12, 9},
      {"no digits give 0", "Received: 3/abc Sent: 4/", 0, 0},
      {"2^32 is counted in full", "Received: 1/4294967296 Sent: 1/4294967297", 4294967296ull,
       4294967297ull},
      {"a keyword at the end of the line", "Sent: 1/1 Received:", 0, 1},
      {"the first occurrence of each keyword counts",
       "Received: 1/10 Received: 1/20 Sent: 1/30 Sent: 1/40", 10, 30},
      {"a count past 2^64 wraps", "Received: 1/18446744073709551617", 1, 0},
  };
  for (const ByteCase &c : cases) {
    for (const TrackWay &way : track_ways()) {
      TrackRun run = track({log_line(c.message)}, way);
      EXPECT_EQ(run.totals.bytes_received, c.received) << c.name << " (" << describe(way) << ")";
      EXPECT_EQ(run.totals.bytes_sent, c.sent) << c.name << " (" << describe(way) << ")";
    }
  }
}

TEST(SessionTracker, NullCallStillCountsItsBytes) {
  // A transfer summary as the line after a connect is a null call, and its
  // byte counts are added all the same.
  TrackRun run = track(as_lines({"Connect 2400", "Received: 1/2048 Sent: 1/1024"}));
  // decide_call() counts the null and returns to track_calls(), which goes on to the byte counts
  // of the same line. An early exit there would lose the 2048 and 1024 bytes.
  EXPECT_EQ(run.totals.nulls, 1u);
  EXPECT_EQ(run.totals.bytes_received, 2048u);
  EXPECT_EQ(run.totals.bytes_sent, 1024u);
  EXPECT_EQ(run.printed, "");
}

TEST(SessionTracker, NegativeCountsSubtract) {
  TrackRun run =
      track(as_lines({"Received: 1/5000 Sent: 1/3000", "Received: 1/-1000 Sent: 1/-3000"}));
  // A negative count is kept as its value modulo 2^64, and adding it wraps the total back: 5000
  // and -1000 give 4000, 3000 and -3000 give 0.
  EXPECT_EQ(run.totals.bytes_received, 4000u);
  EXPECT_EQ(run.totals.bytes_sent, 0u);
}

TEST(SessionTracker, FileRequestMarkChangesTheLaterSteps) {
  // Column 36 becomes "(" before the byte counts and the BBS test read the
  // line: here it breaks "Spawning BBS", and "Received:" on the second line.
  for (const TrackWay &way : track_ways()) {
    // "File Request " is 13 characters from column 23, so the S of "Spawning" is at column 36 and
    // the line reads "(pawning BBS". The phrase was found before the change, so the count stays 0
    // only because the phrases are looked for again.
    TrackRun bbs = track({log_line("File Request Spawning BBS")}, way);
    EXPECT_EQ(bbs.totals.to_bbs, 0u) << describe(way);
    TrackRun bytes = track({log_line("File Request 1/500 Received: 2/700"),
                            log_line("File Rx Received: 7/100 x File Request")},
                           way);
    // The 700 is all from the first line, where only the 1 of "1/500" is overwritten. On the
    // second, column 36 is the v of "Received:", so its 100 is not counted, while its file request
    // still is.
    EXPECT_EQ(bytes.totals.bytes_received, 700u) << describe(way);
    EXPECT_EQ(bytes.totals.freqs, 2u) << describe(way);
    // And where column 36 was "(" already, nothing changes.
    TrackRun kept = track({log_line("File Request (Spawning BBS) Received: 1/3072")}, way);
    EXPECT_EQ(kept.totals.to_bbs, 1u) << describe(way);
    EXPECT_EQ(kept.totals.bytes_received, 3072u) << describe(way);
  }
}

TEST(SessionTracker, TagChangesTheSentCount) {
  // The tag in columns 18-21 becomes "BINK" before the counts are read: it
  // can cut a "Sent:" (then the next one counts), or join the word after a
  // "Sent:" across a space (found by fuzzing). Read in place or from a copy,
  // in one read or many, the line must count as its normalised form.
  struct {
    const char *name;
    // Columns 18-21 are replaced. In the first line they hold "ent:", so the S before them no
    // longer starts a "Sent:" and the later one counts. In the second they hold "e fg", so "abcde
    // fg/3072" becomes the single word "abcdBINK/3072" and its count is found. In the third they
    // fall among the x's and change nothing that is read.
    std::string line;
    // Whole units of 1024 bytes: 3072 bytes are 3 and 5120 are 5.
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
    // The expected report is itself made by the code, so it is checked for the known figure first.
    // Otherwise the comparisons below could agree on a wrong count.
    ASSERT_NE(expected.find(std::string("  ") + std::to_string(c.kb_sent) + "k"), std::string::npos)
        << c.name << ": " << expected;
    for (const TrackWay &way : track_ways())
      EXPECT_EQ(track(lines, way).totals.bytes_sent / 1024, c.kb_sent)
          << c.name << " (" << describe(way) << ")";
    // Here the whole log goes through each pass path in reads of different sizes, and each must
    // give the same report as the lines taken one by one.
    for (const PassPath &path : every_pass_path())
      for (size_t size : {0, 1, 7, 64})
        EXPECT_EQ(report_of(log, size, path), expected)
            << c.name << ", " << path.name << ", reads of " << size;
  }
}

// Times with hundredths of a second ("07:12:20.14") fill columns 9-19: such
// a line is read as if the ".14" were not there, and any other line, a near
// miss among them, in the plain columns.
struct ColumnsCase {
  const char *name;
  std::vector<std::string> lines;
  std::string printed;  // the session and file request lines
  uint32_t nulls;
};

// The time fills columns 9-19, so the tag is at column 21 and the message at 26. With the three
// characters of ".14" gone they are at 18 and 23, where the rules look for them.
const std::string RING_HS = "+ 14 Jun 07:12:20.14 BINK Ring";
const std::string CONNECT_HS = "+ 14 Jun 07:12:20.14 BINK Connect 28800/ARQ/V34";
// The plain forms open the near-miss cases, so that in those only the identification line depends
// on how a time is judged.
const std::string RING = log_line("Ring");
const std::string CONNECT = log_line("Connect 28800/ARQ/V34");
const std::string SESSION_HS =
    "\nConnection from Cellar Door Point (2:5020/1600.7@fidonet) at 28800/ARQ/V34";

// The remote's identification line with time as its columns 9 on, up to the
// space before the tag.
std::string id_line(const std::string &time) {
  // The text before the time is 9 characters, which puts the time at column 9. Its length decides
  // where the tag and the message land.
  return "* 14 Jun " + time + " BINK Cellar Door Point (2:5020/1600.7@fidonet)";
}

// The session line of a call whose identification line's message is read
// from column 23 of the line as written, with its tag set at columns 18-21.
std::string session_from(const std::string &message) {
  // Takes the message as the tracker should show it, with any letters of the written tag that slid
  // into column 23 or beyond.
  return "\nConnection from " + message + " at 28800/ARQ/V34";
}

TEST(SessionTracker, TimesWithHundredths) {
  const std::string id_message = "Cellar Door Point (2:5020/1600.7@fidonet)";
  // In a near miss nothing is dropped, and "BINK" goes over columns 18-21 as they stand. With
  // "07:12:24.1" the written tag is at columns 20-23, so its K is at 23 and the message starts "K
  // ". With ".123" the tag is at 22-25, which leaves "INK ", and an 11-character time that fails
  // on one character leaves "NK ". The last line has 20 characters, one too few for the space at
  // column 20; it gets a tag but has no message.
  const ColumnsCase cases[] = {
      {"tag, message and connect info after the hundredths",
       {RING_HS, CONNECT_HS, id_line("07:12:24.02")},
       SESSION_HS,
       0},
      {"another program's tag with hundredths reads BINK",
       {RING_HS, CONNECT_HS, "* 14 Jun 07:12:24.02 TOSS Cellar Door Point (2:5020/1600.7@fidonet)"},
       SESSION_HS,
       0},
      {"Intro under another tag is passed over",
       {RING_HS, CONNECT_HS, "+ 14 Jun 07:12:22.50 ABCD Intro ahead", id_line("07:12:24.02")},
       SESSION_HS,
       0},
      {"begin under another tag ends the call",
       {RING_HS, CONNECT_HS, "+ 14 Jun 07:12:22.50 XMLR begin, Mailer 3.10"},
       "",
       1},
      {"file request name after the hundredths",
       {"* 14 Jun 07:12:31.07 BINK File Request (FILES.LST)"},
       "\n \xC0\xC4 File Request of FILES.LST",
       0},
      {"file request mark set 3 columns on",
       {"* 14 Jun 07:12:31.07 BINK File Request  NODELIST)"},
       "\n \xC0\xC4 File Request of NODELIST",
       0},
      {"a log may mix the two layouts", {RING, CONNECT_HS, id_line("07:12:24")}, SESSION_HS, 0},
      // Near misses, after a call in the plain layout: columns 9-19 do not
      // hold a time with hundredths and a space, so the tag is set over
      // columns 18-21 as written.
      {"one digit after the dot",
       {RING, CONNECT, id_line("07:12:24.1")},
       session_from("K " + id_message),
       0},
      {"three digits after the dot",
       {RING, CONNECT, id_line("07:12:24.123")},
       session_from("INK " + id_message),
       0},
      {"a letter after two digits",
       {RING, CONNECT, id_line("07:12:24.12x")},
       session_from("INK " + id_message),
       0},
      {"no space after the hundredths",
       {RING, CONNECT, "* 14 Jun 07:12:24.14BINK Cellar Door Point (2:5020/1600.7@fidonet)"},
       session_from("K " + id_message),
       0},
      {"a letter in the time",
       {RING, CONNECT, id_line("07:1a:24.14")},
       session_from("NK " + id_message),
       0},
      {"a misplaced colon",
       {RING, CONNECT, id_line("0:712:24.14")},
       session_from("NK " + id_message),
       0},
      {"a comma for the dot",
       {RING, CONNECT, id_line("07:12:24,14")},
       session_from("NK " + id_message),
       0},
      {"too short for the space after the time",
       {RING, CONNECT, "* 14 Jun 07:12:24.14"},
       "\nConnection from  at 28800/ARQ/V34",
       0},
  };
  for (const TrackWay &way : track_ways()) {
    for (const ColumnsCase &c : cases) {
      TrackRun run = track(c.lines, way);
      EXPECT_EQ(run.printed, c.printed) << c.name << " (" << describe(way) << ")";
      // Separates a call that "begin" ended as a null from one that merely printed nothing.
      EXPECT_EQ(run.totals.nulls, c.nulls) << c.name << " (" << describe(way) << ")";
    }
  }
}

}  // namespace
