/*
 * Feeds made-up binkd log lines through the line parser and the tracker and checks what comes out:
 * the totals of calls, nulls, file requests and bytes, the session lines printed and the rows of
 * the address tally. A log is fed line by line to a TrackerRun, whose result() is then compared
 * with the expected values; the test of the called key wires its own counters instead, since it
 * reads node rows. Every run starts with fresh counters and a fresh tracker, so nothing carries
 * over between logs. The last tests fill the table of PIDs to its bound and past it.
 */
#include "binkd_tracker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "counters.h"
#include "output.h"
#include "report.h"

namespace {

// One fixed key for all counters made here, so that two runs compared with each other differ only
// in the lines fed to them.
const HashKey TALLY_KEY = {{1, 2}};

// A line of binkd's log by the PID, with the message as given.
std::string binkd(uint64_t pid, const std::string &message) {
  // The time is the same on every line, so what a test expects rests on the order of the lines and
  // on their PIDs. With an empty message the result is the bare head of a line, which LongestLines
  // uses to measure how much room a message has.
  return "+ 31 Dec 19:39:39 [" + std::to_string(pid) + "] " + message;
}

// What the tracker made of some lines: the counters, the session lines
// printed and the address tally's rows.
struct Tracked {
  LogTotals totals;
  std::string printed;
  // The names are copied into strings because the tally's entries belong to the run's counters,
  // which are gone by the time track() has returned.
  std::vector<std::pair<std::string, uint32_t>> tally;
};

// The tracker fed with every binkd line of lines; the others (a start's
// empty line) are left to the fixed-column rules, as the analysis will.
class TrackerRun {
 public:
  // The tracker is given references to the counters and the report, and the report is given the
  // output, so all three must be built before it. Members are built in the order of their
  // declaration below, not in the order of this list, and are destroyed in reverse: keep tracker_
  // last.
  TrackerRun() : counters_({true, true}, TALLY_KEY), report_(out_), tracker_(counters_, report_) {}

  void feed(const std::string &line) {
    BinkdLine parsed;
    if (parse_binkd_line(line, &parsed))
      tracker_.track(parsed);
  }

  // Reads the counters as they stand and closes nothing: a session still open when the lines run
  // out is counted as a call but not as a null. Cases whose last session has no "done" rely on
  // this.
  Tracked result() {
    Tracked t;
    t.totals = counters_.totals();
    t.printed = out_.text();
    for (const AddressEntry &e : counters_.tally().entries())
      t.tally.emplace_back(std::string(e.name_view()), e.calls);
    return t;
  }

 private:
  Counters counters_;
  StringOutput out_;
  Report report_;
  BinkdTracker tracker_;
};

// Each call makes its own run, so a PID used in one log is unknown in the next and the cases can
// use the same small PIDs again.
Tracked track(const std::vector<std::string> &lines) {
  TrackerRun run;
  for (const std::string &line : lines)
    run.feed(line);
  return run.result();
}

// The cases fill these by position, so the order of the fields must not change. In the hour's log
// {1, 1, 3, 1, 129356, 37500} means one call in, one out, three nulls, one file request, and 35278
// + 2222 bytes received. Those bytes come from the "done" lines alone; the sizes on the "rcvd:"
// lines are not added to them.
struct Counts {
  uint32_t calls_in, calls_out, nulls, freqs;
  uint64_t bytes_sent, bytes_received;
};

// Uses EXPECT throughout, so a wrong log shows all its wrong totals at once. The last two checks
// take no expected value: they hold for every log fed to the tracker.
void expect_counts(const LogTotals &t, const Counts &want) {
  EXPECT_EQ(t.calls_in, want.calls_in);
  EXPECT_EQ(t.calls_out, want.calls_out);
  EXPECT_EQ(t.nulls, want.nulls);
  EXPECT_EQ(t.freqs, want.freqs);
  EXPECT_EQ(t.bytes_sent, want.bytes_sent);
  EXPECT_EQ(t.bytes_received, want.bytes_received);
  EXPECT_EQ(t.to_bbs, 0u) << "binkd hands no caller to a BBS";
  EXPECT_TRUE(t.first_date.view().empty()) << "the tracker dates no line";
}

// The session lines are expected in the order in which addresses were accepted, not in which
// sessions opened: in the first case PID 7894 opens second but prints first. The tally is compared
// in order too, and its rows stand by the first time each address was tallied.
struct LogCase {
  const char *name;
  std::vector<std::string> lines;
  Counts counts;
  std::string printed;
  std::vector<std::pair<std::string, uint32_t>> tally;
};

// The line break comes before the text, so expected lines are joined with a plain + and the last
// one has no break after it. A session without a name has its text start at the bracket, with no
// space before it.
std::string from(const std::string &text) { return "\nConnection from " + text; }
std::string to(const std::string &text) { return "\nConnected to " + text; }

// Whole logs with their full expected outcome. A null is told by the "done" line itself: one with
// an address and the status OK is none, even if the session never printed a line, while "?" in
// place of the address makes it a null even with OK. The bytes are added in either case. So the
// three nulls of PIDs 40 to 42 are the failed one, the "?" and the "to ?".
TEST(BinkdTracker, Logs) {
  // Used by the case of wide byte counts. 18446744073709551617 is 2^64 + 1 and counts as 1, and
  // the next line adds 2^64 - 1, so the expected sum 1 + MAX wraps to 0. On the received side
  // 36893488147419103235 is twice 2^64 plus 3, which counts as 3, and the 2 behind its leading
  // zeros makes 5.
  const uint64_t MAX = UINT64_MAX;
  // In the cases of binkd 0.9 a "session with" line has no direction of its own. It is a call out
  // only if the PID's last line that counts was a "call to". The "trying" line of PID 20 does not
  // count, so its first session is a call out; its second one follows a "done" and is a call in,
  // as is that of PID 21. A "rcvd:" line in between also turns the session into a call in.
  const LogCase cases[] = {
      {"two incoming sessions side by side",
       {"", binkd(7890, "BEGIN, binkd/1.1a-115/Linux -C binkd.conf"),
        binkd(7890, "incoming from 127.0.0.1 (41002)"),
        binkd(7890, "incoming from 127.0.0.1 (41004)"),
        binkd(7893, "incoming session with 127.0.0.1"),
        binkd(7894, "incoming session with 127.0.0.1"), "- 31 Dec 19:39:39 [7894] SYS Point Eight",
        "- 31 Dec 19:39:39 [7893] SYS Point Seven", binkd(7894, "addr: 2:5020/1600.8@fidonet"),
        binkd(7893, "addr: 2:5020/1600.7@fidonet"),
        binkd(7893, "done (from 2:5020/1600.7@fidonet, OK, S/R: 0/2 (0/46178 bytes))"),
        binkd(7894, "done (from 2:5020/1600.8@fidonet, OK, S/R: 0/1 (0/2222 bytes))"),
        binkd(7890, "rc(7893)=0")},
       {2, 0, 0, 0, 0, 48400},
       from("Point Eight (2:5020/1600.8@fidonet) at 127.0.0.1") +
           from("Point Seven (2:5020/1600.7@fidonet) at 127.0.0.1"),
       {{"2:5020/1600.8", 1}, {"2:5020/1600.7", 1}}},

      {"an hour: a call out with files and a file request, a call in, three refused calls",
       {binkd(100, "call to 2:5020/1600.7@fidonet"),
        binkd(100, "trying 127.0.0.1:24602..."),
        binkd(100, "connected"),
        binkd(100, "outgoing session with 127.0.0.1:24602"),
        binkd(100, "SYS Point Seven"),
        binkd(100, "ZYZ Seven Sysop"),
        binkd(100, "addr: 2:5020/1600.7@fidonet"),
        binkd(100, "pwd protected session (MD5)"),
        binkd(100,
              "sent: /srv/fido/out/0000ff01.pkt (129356, 129356.00 CPS, 2:5020/1600.7@fidonet)"),
        binkd(100, "rcvd: d6472e9a.req (11, 11.00 CPS, 2:5020/1600.7@fidonet)"),
        binkd(100, "rcvd: 5f3a1b2c.pkt (35267, 35267.00 CPS, 2:5020/1600.7@fidonet)"),
        binkd(100, "done (to 2:5020/1600.7@fidonet, OK, S/R: 1/2 (129356/35278 bytes))"),
        binkd(101, "incoming session with 127.0.0.1"),
        binkd(101, "SYS Point Eight"),
        binkd(101, "addr: 2:5020/1600.8@fidonet"),
        binkd(101, "done (from 2:5020/1600.8@fidonet, OK, S/R: 0/1 (0/2222 bytes))"),
        binkd(102, "call to 2:5020/1700@fidonet"),
        binkd(102, "connection to 2:5020/1700@fidonet failed: Connection refused"),
        binkd(103, "call to 2:5020/1700@fidonet"),
        binkd(103, "connection to 2:5020/1700@fidonet failed: Connection refused"),
        binkd(104, "call to 2:5020/1700@fidonet"),
        binkd(104, "connection to 2:5020/1700@fidonet failed: Connection refused")},
       {1, 1, 3, 1, 129356, 37500},
       to("Point Seven (2:5020/1600.7@fidonet) at 127.0.0.1:24602") +
           from("Point Eight (2:5020/1600.8@fidonet) at 127.0.0.1"),
       {{"2:5020/1600.7", 1}, {"2:5020/1600.8", 1}}},

      {"a bad password: a session line and a null",
       {binkd(5, "incoming session with 10.0.0.9"), binkd(5, "SYS Evil"),
        binkd(5, "addr: 2:5020/9@fidonet"), binkd(5, "incorrect password"),
        binkd(5, "done (from 2:5020/9@fidonet, failed, S/R: 0/0 (0/0 bytes))")},
       {1, 0, 1, 0, 0, 0},
       from("Evil (2:5020/9@fidonet) at 10.0.0.9"),
       {{"2:5020/9", 1}}},

      {"a timeout before any address: a null alone",
       {binkd(5, "incoming session with 10.0.0.9"), binkd(5, "timeout!"),
        binkd(5, "done (?, failed, S/R: 0/0 (0/0 bytes))")},
       {1, 0, 1, 0, 0, 0},
       "",
       {}},

      {"a session that ended well without an address is a null, with its bytes",
       {binkd(5, "incoming session with 10.0.0.9"),
        binkd(5, "done (?, OK, S/R: 0/1 (0/10 bytes))")},
       {1, 0, 1, 0, 0, 10},
       "",
       {}},

      {"binkd 0.9: the direction from the PID's last call to",
       {binkd(20, "call to 2:5020/52@fidonet"), binkd(20, "trying f52.n5020.z2.binkp.net..."),
        binkd(20, "session with f52.n5020.z2.binkp.net (10.0.0.5)"),
        binkd(20, "addr: 2:5020/52@fidonet"),
        binkd(20, "done (to 2:5020/52@fidonet, OK, S/R: 2/0 (1000/0 bytes))"),
        binkd(21, "session with 10.0.0.6 (10.0.0.6)"), binkd(21, "SYS Six"),
        binkd(21, "addr: 2:5020/6@fidonet"),
        binkd(20, "session with f52.n5020.z2.binkp.net (10.0.0.5)"),
        binkd(22, "call to 2:5020/77@fidonet"), binkd(22, "unable to connect: Connection refused")},
       {2, 1, 1, 0, 1000, 0},
       to("(2:5020/52@fidonet) at f52.n5020.z2.binkp.net (10.0.0.5)") +
           from("Six (2:5020/6@fidonet) at 10.0.0.6 (10.0.0.6)"),
       {{"2:5020/52", 1}, {"2:5020/6", 1}}},

      {"binkd 0.9: a line that counts between call to and session with",
       {binkd(20, "call to 2:5020/52@fidonet"),
        binkd(20, "rcvd: a.pkt (1, 1 CPS, 2:5020/52@fidonet)"),
        binkd(20, "session with host (10.0.0.5)"), binkd(20, "addr: 2:5020/52@fidonet")},
       {1, 0, 0, 0, 0, 0},
       from("(2:5020/52@fidonet) at host (10.0.0.5)"),
       {{"2:5020/52", 1}}},

      {"a call to of two words is no call",
       {binkd(20, "call to 2:5020/52@fidonet now"), binkd(20, "session with host (10.0.0.5)")},
       {1, 0, 0, 0, 0, 0},
       "",
       {}},

      {"a failed connection and unable to connect count without a call to",
       {binkd(30, "connection to 2:5020/1700@fidonet failed: Connection refused"),
        binkd(31, "unable to connect: Connection refused"),
        binkd(32, "connection to 2:5020/1700@fidonet failed:"),
        binkd(33, "connection to 2:5020/1700@fidonet refused"),
        binkd(34, "connection to  failed: no address"),
        binkd(35, "connection to 2:5020/1700@fidonet,x failed: a comma is a byte of ADDR"),
        binkd(36, "connection to 2:5020/1700@fidonet  failed: two spaces"),
        binkd(37, "connection to 2:5020/1700@fidonet")},
       {0, 0, 4, 0, 0, 0},
       "",
       {}},

      {"the first nonempty SYS names the session; later ones do not",
       {binkd(1, "incoming session with h"), binkd(1, "SYS "), binkd(1, "SYS Ring of Fire"),
        binkd(1, "SYS Other"), binkd(1, "addr: 1:2/3@fidonet"), binkd(1, "SYS Late")},
       {1, 0, 0, 0, 0, 0},
       from("Ring of Fire (1:2/3@fidonet) at h"),
       {{"1:2/3", 1}}},

      {"a SYS name keeps its spaces, and the at text may be empty",
       {binkd(1, "outgoing session with "), binkd(1, "SYS  two  spaces "),
        binkd(1, "addr: 1:2/3@fidonet")},
       {0, 1, 0, 0, 0, 0},
       to(" two  spaces  (1:2/3@fidonet) at "),
       {{"1:2/3", 1}}},

      {"an address with more after it is not accepted; the first accepted one prints once",
       {binkd(1, "incoming session with h"), binkd(1, "addr: 2:5020/1600.7@fidonet (n/a or busy)"),
        binkd(1, "addr: "), binkd(1, "addr: 2:5020/1600.9@fidonet"),
        binkd(1, "addr: 2:5020/1600@fidonet")},
       {1, 0, 0, 0, 0, 0},
       from("(2:5020/1600.9@fidonet) at h"),
       {{"2:5020/1600.9", 1}}},

      {"the tally takes an address up to its @, all of it without one, 19 characters at most",
       {binkd(1, "incoming session with h"), binkd(1, "addr: 2:5020/52"),
        binkd(2, "incoming session with h"), binkd(2, "addr: 21:1234/56789.12345@fsxnet"),
        binkd(3, "incoming session with h"), binkd(3, "addr: 2:5020/52@fidonet")},
       {3, 0, 0, 0, 0, 0},
       from("(2:5020/52) at h") + from("(21:1234/56789.12345@fsxnet) at h") +
           from("(2:5020/52@fidonet) at h"),
       {{"2:5020/52", 2}, {"21:1234/56789.12345", 1}}},

      {"SYS and addr: without an open session do nothing",
       {binkd(1, "SYS Nobody"), binkd(1, "addr: 1:2/3@fidonet"),
        binkd(2, "incoming session with h"),
        binkd(2, "done (from 1:2/4@fidonet, OK, S/R: 0/0 (0/0 bytes))"), binkd(2, "SYS After"),
        binkd(2, "addr: 1:2/4@fidonet")},
       {1, 0, 0, 0, 0, 0},
       "",
       {}},

      {"each open session keeps its own name and at text while others open and close",
       {binkd(1, "incoming session with one.example"), binkd(1, "SYS One"),
        binkd(2, "outgoing session with two.example"), binkd(2, "SYS Two"),
        binkd(2, "done (to 1:1/2@fidonet, failed, S/R: 0/0 (0/0 bytes))"),
        binkd(3, "incoming session with three.example"),
        binkd(4, "incoming session with four.example"), binkd(4, "SYS Four"),
        binkd(3, "addr: 1:1/3@fidonet"), binkd(1, "addr: 1:1/1@fidonet"),
        binkd(1, "done (from 1:1/1@fidonet, OK, S/R: 0/0 (0/0 bytes))"),
        binkd(1, "incoming session with again.example"), binkd(4, "addr: 1:1/4@fidonet"),
        binkd(1, "addr: 1:1/5@fidonet"), binkd(2, "SYS Late"), binkd(2, "addr: 1:1/6@fidonet")},
       {4, 1, 1, 0, 0, 0},
       from("(1:1/3@fidonet) at three.example") + from("One (1:1/1@fidonet) at one.example") +
           from("Four (1:1/4@fidonet) at four.example") + from("(1:1/5@fidonet) at again.example"),
       {{"1:1/3", 1}, {"1:1/1", 1}, {"1:1/4", 1}, {"1:1/5", 1}}},

      {"a session with on an open PID closes it as a null",
       {binkd(9, "incoming session with a"), binkd(9, "addr: 1:1/1@fidonet"),
        binkd(9, "incoming session with b"), binkd(9, "addr: 1:1/2@fidonet"),
        binkd(9, "outgoing session with c"),
        binkd(9, "done (to 1:1/3@fidonet, OK, S/R: 0/0 (5/6 bytes))")},
       {2, 1, 2, 0, 5, 6},
       from("(1:1/1@fidonet) at a") + from("(1:1/2@fidonet) at b"),
       {{"1:1/1", 1}, {"1:1/2", 1}}},

      {"a done counts without an open session, also twice on one PID",
       {binkd(40, "done (to 1:1/1@fidonet, OK, S/R: 1/1 (100/200 bytes))"),
        binkd(40, "done (from 1:1/1@fidonet, failed, S/R: 0/0 (1/2 bytes))"),
        binkd(41, "done (?, OK, S/R: 0/0 (0/0 bytes))"),
        binkd(42, "done (to ?, OK, S/R: 0/0 (0/0 bytes))")},
       {0, 0, 3, 0, 101, 202},
       "",
       {}},

      {"byte counts of any width add modulo 2^64",
       {binkd(1, "done (to a, OK, S/R: 0/0 (18446744073709551617/36893488147419103235 bytes))"),
        binkd(1,
              "done (to a, OK, S/R: 0/0 (18446744073709551615/0000000000000000000000002 bytes))"),
        binkd(1, "done (to a, OK, S/R: 99999999999999999999999/1 (0/0 bytes))")},
       {0, 0, 0, 0, 1 + MAX, 3 + 2},
       "",
       {}},

      {"file requests: names ending .req in any case, with or without a session",
       {binkd(1, "rcvd: d6472e9a.req (11, 11.00 CPS, 1:1/1@fidonet)"),
        binkd(1, "rcvd: FILES.REQ (11, 11.00 CPS, 1:1/1@fidonet)"), binkd(1, "rcvd: x.ReQ"),
        binkd(1, "rcvd: .req (0, 0 CPS, a)"), binkd(1, "rcvd: x.req.pkt (1, 1 CPS, a)"),
        binkd(1, "rcvd: x.reqq (1, 1 CPS, a)"), binkd(1, "rcvd: my.req file (1, 1 CPS, a)"),
        binkd(1, "rcvd: my file.req (1, 1 CPS, a)"), binkd(1, "rcvd: x.rq"),
        binkd(1, "sent: x.req (1, 1 CPS, a)"), binkd(1, "receiving x.req (11 byte(s), off 0)"),
        binkd(1, "rcvd:x.req")},
       {0, 0, 0, 5, 0, 0},
       "",
       {}},

      {"a phrase counts only at the start of the message, in its case",
       {binkd(1, "Incoming session with h"), binkd(1, " incoming session with h"),
        binkd(1, "incoming session with"), binkd(1, "OUTGOING session with h"),
        binkd(1, "x session with h"), binkd(1, "Done (?, failed, S/R: 0/0 (0/0 bytes))"),
        binkd(1, "sys Name"), binkd(1, "Addr: 1:1/1@fidonet"), binkd(1, "Unable to connect: x"),
        binkd(1, "Connection to 1:1/1@fidonet failed: x"), binkd(1, "RCVD: a.req (1, 1 CPS, a)"),
        "+ 31 Dec 19:39:39 [abc] incoming session with h",
        "+ 31 Dek 19:39:39 [1] incoming session with h"},
       {0, 0, 0, 0, 0, 0},
       "",
       {}},

      {"messages shorter than a phrase, or with only its first bytes, count nothing",
       {binkd(1, ""), binkd(1, "SYS"), binkd(1, "SYS "), binkd(1, "done"), binkd(1, "done ("),
        binkd(1, "inco"), binkd(1, "incoming session wit"), binkd(1, "call to"), binkd(1, "conn"),
        binkd(1, "connection to"), binkd(1, "unable to connect"), binkd(1, "rcvd:"),
        binkd(1, "addr:"), binkd(1, "session closed, quitting..."),
        binkd(1, std::string("SYS\0Name", 8)), binkd(1, std::string("done\0(?", 8))},
       {0, 0, 0, 0, 0, 0},
       "",
       {}},

      {"zero bytes in a line are bytes: a name prints them safe, a number stops at one",
       {binkd(1, "incoming session with h"), binkd(1, std::string("SYS Po\0nt", 9)),
        binkd(1, "addr: 1:1/1@fidonet"),
        binkd(1, std::string("done (from 1:1/1@fidonet, OK, S/R: 0/0 (1\0/2 bytes))", 53))},
       {1, 0, 0, 0, 0, 0},
       from("Po?nt (1:1/1@fidonet) at h"),
       {{"1:1/1", 1}}},
  };
  // The case of sessions that open and close among others also covers texts slots used again. PID
  // 2 gives back the slot holding "Two", PID 3 takes it and sends no "SYS" line, so its session
  // line must show no name. The same goes for the second session of PID 1, which must not print
  // "One".
  for (const LogCase &c : cases) {
    // Puts the name of the case into every failure below, since all cases share the same checking
    // lines.
    SCOPED_TRACE(c.name);
    Tracked t = track(c.lines);
    expect_counts(t.totals, c.counts);
    EXPECT_EQ(t.printed, c.printed);
    EXPECT_EQ(t.tally, c.tally);
  }
}

// What a run's result says in a line, for comparing two runs.
std::string summary(const Tracked &t) {
  // Joins everything the phrases can change, so that a difference in any one total, session line
  // or tally row makes two summaries differ. A counter left out here would let a phrase that
  // changes only that counter pass unseen or fail as counting nothing.
  std::string s = std::to_string(t.totals.calls_in) + " in " + std::to_string(t.totals.calls_out) +
                  " out " + std::to_string(t.totals.nulls) + " nulls " +
                  std::to_string(t.totals.freqs) + " freqs " + std::to_string(t.totals.bytes_sent) +
                  "/" + std::to_string(t.totals.bytes_received) + " bytes" + t.printed;
  for (const auto &row : t.tally)
    s += " [" + row.first + " " + std::to_string(row.second) + "]";
  return s;
}

// Each message that counts is told by every byte of its phrase: a log with
// the line counts something, and with any one byte of the phrase changed
// (one bit, or its case) it counts as the log without the line at all.
TEST(BinkdTracker, EveryByteOfAPhraseTells) {
  struct PhraseCase {
    const char *phrase;  // the message's start that must stand as it is
    const char *rest;    // what follows it on the line
    // Lines fed around the one under test, needed where a phrase shows no effect by itself. A
    // "SYS" name is seen only once an address prints the session line, and a "call to" only in the
    // direction of the "session with" after it. The session after "done (" brings out a "done"
    // that was not taken: the first session is then still open and becomes a null.
    std::vector<std::string> before, after;
  };
  const std::string session = binkd(1, "incoming session with h");
  const std::string address = binkd(1, "addr: 1:1/1@fidonet");
  const PhraseCase cases[] = {
      {"incoming session with ", "h", {}, {}},
      {"outgoing session with ", "h", {}, {}},
      {"session with ", "h (10.0.0.1)", {binkd(1, "call to 1:1/1@fidonet")}, {}},
      {"call to ", "1:1/1@fidonet", {}, {binkd(1, "session with h (10.0.0.1)")}},
      {"connection to ", "1:1/1@fidonet failed: Connection refused", {}, {}},
      {"unable to connect:", " Connection refused", {binkd(1, "call to 1:1/1@fidonet")}, {}},
      {"SYS ", "Point One", {session}, {address}},
      {"addr: ", "1:1/1@fidonet", {session}, {}},
      {"rcvd: ", "a.req (11, 11.00 CPS, 1:1/1@fidonet)", {}, {}},
      {"done (", "to 1:1/1@fidonet, OK, S/R: 0/0 (5/7 bytes))", {session, address}, {session}},
  };
  for (const PhraseCase &c : cases) {
    SCOPED_TRACE(c.phrase);
    const std::string phrase = c.phrase;
    // Runs the log with the given message in its place, or without any line there for a null
    // pointer. The pointer keeps "no line" apart from an empty message, which would still be a
    // line on the PID.
    auto run = [&c](const std::string *message) {
      TrackerRun r;
      for (const std::string &line : c.before)
        r.feed(line);
      if (message != nullptr)
        r.feed(binkd(1, *message));
      for (const std::string &line : c.after)
        r.feed(line);
      return summary(r.result());
    };
    const std::string whole = phrase + c.rest;
    const std::string without = run(nullptr);
    // Without this check the comparisons below would prove nothing: a line that never counted
    // would equal the log without it however it was changed. ASSERT leaves the test here, as the
    // rest would be meaningless.
    ASSERT_NE(run(&whole), without) << "the line counts as it stands";
    // Goes over the phrase only. The text after it may change without the line ceasing to count,
    // so it is left alone.
    for (size_t at = 0; at < phrase.size(); at++) {
      // The three changes flip the lowest bit, the bit that sets a letter's case, and the top bit.
      // For "SYS " they turn the S into R, s and a byte above 127, and the middle one turns the
      // space into a zero byte. As no change is zero, the byte always differs from the one it
      // replaces.
      for (char change : {'\x01', '\x20', '\x80'}) {
        std::string changed = whole;
        changed[at] = static_cast<char>(changed[at] ^ change);
        SCOPED_TRACE(changed);
        EXPECT_EQ(run(&changed), without);
      }
    }
    // Here nothing follows the shortened phrase, so the message ends one byte before a match could
    // be complete. "SYS" or "unable to connect" alone must not be taken for the phrase.
    const std::string cut = phrase.substr(0, phrase.size() - 1);
    EXPECT_EQ(run(&cut), without) << "the phrase less its last byte";
  }
}

// A "done" that does not parse counts nothing and leaves its session open:
// the next session with on its PID closes it as a null.
TEST(BinkdTracker, DoneLinesThatDoNotParse) {
  // Among them are lines with something after the closing brackets, numbers that are missing or
  // not plain digits, and an empty address or status. The line must fit to its very last byte: a
  // single space after "))" is enough to refuse it.
  const char *const dones[] = {
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (1/2 bytes)) ",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (1/2 bytes)))",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (1/2 bytes)",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (1/2 bytes))x",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (1/ bytes))",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (/2 bytes))",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (-1/2 bytes))",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (0x1/2 bytes))",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (1/2 byte))",
      "done (to 1:1/1@fidonet, OK, S/R: 0/0 (1 / 2 bytes))",
      "done (to 1:1/1@fidonet, OK, S/R: 0/ (1/2 bytes))",
      "done (to 1:1/1@fidonet, OK, S/R: 0 (1/2 bytes))",
      "done (to 1:1/1@fidonet, OK, S/R 0/0 (1/2 bytes))",
      "done (to 1:1/1@fidonet, OK S/R: 0/0 (1/2 bytes))",
      "done (to 1:1/1@fidonet, , S/R: 0/0 (1/2 bytes))",
      "done (to 1:1/1@fidonet OK, S/R: 0/0 (1/2 bytes))",
      "done (to , OK, S/R: 0/0 (1/2 bytes))",
      "done (at 1:1/1@fidonet, OK, S/R: 0/0 (1/2 bytes))",
      "done (1:1/1@fidonet, OK, S/R: 0/0 (1/2 bytes))",
      "done (?? , OK, S/R: 0/0 (1/2 bytes))",
      "done to 1:1/1@fidonet, OK, S/R: 0/0 (1/2 bytes))",
      "done (",
      "done",
  };
  for (const char *done : dones) {
    SCOPED_TRACE(done);
    // The second "session with" makes the outcome visible. If the "done" were taken, it would
    // close the first session, add its bytes and leave no null. As it is refused, the first
    // session is still open when the second one opens, which gives two calls in, one null and no
    // bytes.
    Tracked t = track({binkd(3, "incoming session with h"), binkd(3, "addr: 1:1/1@fidonet"),
                       binkd(3, done), binkd(3, "incoming session with h")});
    expect_counts(t.totals, {2, 0, 1, 0, 0, 0});
  }
}

// A "done" line's address and status end at the first space or comma
// wherever it stands, and at no other byte (not at one that differs from a
// space or comma by one bit): each field of every length from 1 to 24, of
// bytes near those two, parses, and with a space or comma put at any of
// its places it does not.
TEST(BinkdTracker, DoneFieldsOfEveryLength) {
  // Apart from the plain '1', each filler is one bit away from a space or a comma: 0xa0 and 0x21
  // from the space 0x20, 0xac, 0x0c and 0x2d from the comma 0x2c, and 0x28 from both. A search for
  // the two stops that ignored a bit would end the field too early on one of them.
  const char fillers[] = {'1', '\xa0', '\xac', '\x21', '\x0c', '\x2d', '\x28'};
  for (size_t len = 1; len <= 24; len++) {
    for (char filler : fillers) {
      const std::string field(len, filler);
      // The mask is needed where char is signed: there 0xa0 would otherwise be shown as -96
      // instead of 160.
      SCOPED_TRACE("field of " + std::to_string(len) + " bytes " + std::to_string(filler & 0xff));
      // The bytes sent equal the length of the field, so the expected total differs for each
      // length and proves that the numbers after the field were read.
      const std::string tail = ", S/R: 0/0 (" + std::to_string(len) + "/7 bytes))";
      // First the field stands as the address with the status OK, which is no null. Then it stands
      // as the status, and as no filler spells OK, that session is a null; its bytes are added all
      // the same.
      expect_counts(track({binkd(1, "done (to " + field + ", OK" + tail)}).totals,
                    {0, 0, 0, 0, len, 7});
      expect_counts(track({binkd(1, "done (from 1:1/1, " + field + tail)}).totals,
                    {0, 0, 1, 0, len, 7});
      // A stop ends the field where it stands, and what follows is then not the ", " the line
      // needs. With length 3 and a space in the middle the address is "1" and is followed by " 1,
      // OK". A stop at the first place leaves the field empty, which is refused too.
      for (size_t at = 0; at < len; at++) {
        for (char stop : {' ', ','}) {
          SCOPED_TRACE("a stop at " + std::to_string(at));
          std::string cut = field;
          cut[at] = stop;
          // All totals stay at zero, nulls included: a "done" that is refused counts nothing, and
          // no session is open here that a later line could close.
          expect_counts(track({binkd(1, "done (to " + cut + ", OK" + tail)}).totals,
                        {0, 0, 0, 0, 0, 0});
          expect_counts(track({binkd(1, "done (to 1:1/1, " + cut + tail)}).totals,
                        {0, 0, 0, 0, 0, 0});
        }
      }
    }
  }
}

// The longest lines the reader gives: the session line holds all of the
// name and the at text.
TEST(BinkdTracker, LongestLines) {
  // The head holds the largest PID of 32 bits, ten digits long. The numbers taken off below are
  // the lengths of the phrases: 4 for "SYS ", 22 for "incoming session with " and 6 for "addr: ".
  // Each line then comes to exactly LONGEST_LINE, which is asserted before the run.
  const std::string head = binkd(4294967295u, "");
  const std::string name(LONGEST_LINE - head.size() - 4, 'n');
  const std::string at(LONGEST_LINE - head.size() - 22, 'h');
  const std::string address(LONGEST_LINE - head.size() - 6, '1');
  const std::vector<std::string> lines = {binkd(4294967295u, "incoming session with " + at),
                                          binkd(4294967295u, "SYS " + name),
                                          binkd(4294967295u, "addr: " + address)};
  for (const std::string &line : lines)
    ASSERT_EQ(line.size(), LONGEST_LINE);
  Tracked t = track(lines);
  // The session line joins three texts that each nearly fill a line of their own, so it is much
  // longer than LONGEST_LINE. None of them may be cut, while the tally keeps only the first 19
  // characters of the address, which has no "@".
  EXPECT_EQ(t.printed, from(name + " (" + address + ") at " + at));
  EXPECT_EQ(t.tally, (std::vector<std::pair<std::string, uint32_t>>{{address.substr(0, 19), 1}}));
}

// Taken from the table itself, so the tests below still go exactly up to the bound and one past it
// if the capacity is changed.
const uint64_t BOUND = PidTable::CAPACITY;

// binkd 0.9's "unable to connect" counts the failed call on the key of the
// PID's last "call to": its address up to its "@", at most 19 characters.
TEST(BinkdTracker, UnableToConnectCountsOnTheCalledKey) {
  struct Case {
    const char *name;
    const char *called;
    const char *key;
  };
  // A key ends at the "@" or after 19 characters, whichever comes first. "12345:12345/12345.1" is
  // just 19 long, so the address with its "@" right after that and the two longer ones all give
  // the same key.
  const Case cases[] = {
      {"a point with its domain", "2:5020/1600.777@fidonet", "2:5020/1600.777"},
      {"no domain", "2:5020/52", "2:5020/52"},
      {"longer than a key, no domain", "12345:12345/12345.12345", "12345:12345/12345.1"},
      {"its @ past a key's length", "12345:12345/12345.123@x", "12345:12345/12345.1"},
      {"its @ at a key's length", "12345:12345/12345.1@fidonet", "12345:12345/12345.1"},
      {"a node with its domain", "1:1/1@fidonet", "1:1/1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Wired by hand because a TrackerRun gives out no node rows, and the failed call is checked on
    // its row here.
    Counters counters({true, false}, TALLY_KEY);
    StringOutput out;
    Report report(out);
    BinkdTracker tracker(counters, report);
    // The first call has a long address that the second must replace in full. The called text of a
    // PID is not cleared, so for a short key such as "1:1/1" leftover bytes of the first call
    // would show if its length were kept.
    const std::string lines[] = {binkd(20, "call to 9:9/9.99999999999999@other"),
                                 binkd(20, std::string("call to ") + c.called),
                                 binkd(20, "unable to connect: Connection refused")};
    for (const std::string &line : lines) {
      BinkdLine parsed;
      ASSERT_TRUE(parse_binkd_line(line, &parsed));
      tracker.track(parsed);
    }
    // These are ASSERTs because the row is read through the pointer and the first element just
    // below. The size of one also shows that the earlier "call to", which never failed, made no
    // row of its own.
    ASSERT_NE(counters.nodes(), nullptr);
    ASSERT_EQ(counters.nodes()->size(), 1u);
    const NodeRow &row = *counters.nodes()->begin();
    EXPECT_EQ(row.address(), c.key);
    EXPECT_EQ(row.failed, 1u);
    EXPECT_EQ(counters.totals().nulls, 1u);
  }
}

// One more PID than the bound forgets the one whose last line that counts
// came longest ago; a session open on it is a null, and its later lines
// find no session.
TEST(BinkdTracker, TheBoundForgetsTheLeastRecentPid) {
  TrackerRun run;
  // Fills the table exactly: every PID has an open session and none is forgotten yet.
  for (uint64_t pid = 1; pid <= BOUND; pid++)
    run.feed(binkd(pid, "incoming session with h"));
  run.feed(binkd(1, "SYS One"));  // PID 1 is used again: PID 2 is now the oldest
  run.feed(binkd(99999, "incoming session with h"));
  // PID 2 was forgotten by the line before, so this address is neither printed nor tallied. Its
  // "done" still adds its 7 bytes, as a "done" needs no open session, and being OK it adds no
  // null.
  run.feed(binkd(2, "addr: 1:1/2@fidonet"));
  run.feed(binkd(2, "done (from 1:1/2@fidonet, OK, S/R: 0/0 (0/7 bytes))"));
  run.feed(binkd(1, "addr: 1:1/1@fidonet"));
  // PID 3 was the next oldest. That it still prints its line shows that just one PID was
  // forgotten, and that the late lines of PID 2 did not take a place in the table again.
  run.feed(binkd(3, "addr: 1:1/3@fidonet"));
  Tracked t = run.result();
  expect_counts(t.totals, {static_cast<uint32_t>(BOUND + 1), 0, 1, 0, 0, 7});
  EXPECT_EQ(t.printed, from("One (1:1/1@fidonet) at h") + from("(1:1/3@fidonet) at h"));
}

// A PID whose session is done, and that made no call, is not remembered:
// many such sessions forget no open one.
TEST(BinkdTracker, DoneSessionsLeaveTheBound) {
  TrackerRun run;
  run.feed(binkd(1, "incoming session with h"));
  // The sessions come one after another, each closed before the next opens, and there are nearly
  // three times as many as the table holds. PID 1 is the oldest all along, so if closed PIDs kept
  // their places, it would be forgotten and both checks at the end would fail.
  for (uint64_t pid = 2; pid < 3 * BOUND; pid++) {
    run.feed(binkd(pid, "incoming session with h"));
    run.feed(binkd(pid, "done (from 1:1/1@fidonet, OK, S/R: 0/0 (0/0 bytes))"));
  }
  run.feed(binkd(1, "addr: 1:1/1@fidonet"));
  Tracked t = run.result();
  EXPECT_EQ(t.totals.nulls, 0u);
  EXPECT_EQ(t.printed, from("(1:1/1@fidonet) at h"));
}

// A PID that made a call stays remembered after its call failed or its
// session ended, and takes its place under the bound.
TEST(BinkdTracker, CallingPidsCountInTheBound) {
  TrackerRun run;
  run.feed(binkd(1, "incoming session with h"));
  uint32_t refused = 0;
  // These are as many PIDs as the table holds, which together with PID 1 is one too many. The
  // "call to" of the last one forgets PID 1, and its open session becomes the one null beyond the
  // refused calls.
  for (uint64_t pid = 2; pid <= BOUND + 1; pid++) {
    run.feed(binkd(pid, "call to 1:1/9@fidonet"));
    if (pid % 2 == 0) {
      run.feed(binkd(pid, "connection to 1:1/9@fidonet failed: Connection refused"));
      refused++;
    } else {
      // The odd PIDs end their session properly and add no null, yet keep their places because
      // they called. If they were dropped at "done" as PIDs without a call are, the table would
      // not fill and PID 1 would still print its line.
      run.feed(binkd(pid, "outgoing session with 10.0.0.9"));
      run.feed(binkd(pid, "done (to 1:1/9@fidonet, OK, S/R: 0/0 (0/0 bytes))"));
    }
  }
  run.feed(binkd(1, "addr: 1:1/1@fidonet"));
  Tracked t = run.result();
  EXPECT_EQ(t.totals.nulls, refused + 1) << "the refused calls and the forgotten session";
  EXPECT_EQ(t.printed, "");
}

// A log that opens a million sessions and never closes them: every one
// past the bound forgets one, so every session but the last 4,096 is a
// null, and the table stays at its bound.
TEST(BinkdTracker, AMillionSessionsNeverClosed) {
  TrackerRun run;
  const uint64_t sessions = 1000000;
  // The factor spreads the PIDs out while keeping them distinct. From session 542,363 on they no
  // longer fit 32 bits, so a PID cut to that width would be a different one.
  for (uint64_t pid = 1; pid <= sessions; pid++)
    run.feed(binkd(pid * 7919, "incoming session with 127.0.0.1"));
  // The first session was forgotten long ago and its address prints nothing; the last one is still
  // open and prints the only session line. With 4,096 places the nulls come to 995,904.
  run.feed(binkd(1 * 7919, "addr: 1:1/1@fidonet"));
  run.feed(binkd(sessions * 7919, "addr: 1:1/2@fidonet"));
  Tracked t = run.result();
  EXPECT_EQ(t.totals.calls_in, sessions);
  EXPECT_EQ(t.totals.nulls, sessions - BOUND);
  EXPECT_EQ(t.printed, from("(1:1/2@fidonet) at 127.0.0.1"));
}

}  // namespace
