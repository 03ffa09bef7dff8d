// The counters: each count reaches the totals, the day's row and the
// system's row together, so that the tables add up to the totals on any
// log; and every date the capture takes gets its row, whichever way the
// pass reads the log.
#include "counters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis.h"
#include "report_writer.h"
#include "testing/table_probes.h"
#include "testing/test_logs.h"

namespace {

// Sums the tables at the end of the pass and counts the session events
// with an address, by direction.
class TableSums : public ReportWriter {
 public:
  void begin(const std::vector<std::string> &) override {}
  void too_few_parameters() override {}
  void checking_file(std::string_view) override {}
  void file_does_not_exist(std::string_view) override {}
  bool writes_names() const override { return true; }
  void please_wait() override {}
  void session_line(const SessionEvent &s) override {
    if (s.address)
      (s.direction == CallDirection::INCOMING ? sessions_in : sessions_out)++;
    sessions++;
  }
  void file_request_line(const FileRequestEvent &) override {}
  void end_of_pass(Counters &counters) override {
    totals = counters.totals();
    for (const DayRow &d : *counters.days()) {
      days.calls_in += d.calls_in, days.calls_out += d.calls_out, days.to_bbs += d.to_bbs;
      days.nulls += d.nulls, days.freqs += d.freqs, day_sessions += d.sessions;
      days.bytes_sent += d.bytes_sent, days.bytes_received += d.bytes_received;
    }
    for (const NodeRow &n : *counters.nodes()) {
      node_in += n.in, node_out += n.out, node_freqs += n.freqs;
      node_sent += n.bytes_sent, node_received += n.bytes_received;
    }
    for (const AddressEntry &e : counters.tally().entries())
      tally_sessions += e.calls;
  }
  void read_error(std::string_view) override {}
  void error_level(int) override {}

  LogTotals totals, days;
  uint32_t sessions = 0, sessions_in = 0, sessions_out = 0, day_sessions = 0;
  uint32_t node_in = 0, node_out = 0, node_freqs = 0, tally_sessions = 0;
  uint64_t node_sent = 0, node_received = 0;
};

TableSums sums_of(const std::string &log) {
  MemoryInput input(log);
  StringOutput out;
  TableSums sums;
  PassSettings settings;
  settings.engine = fastest_scan_engine();
  settings.tables.nodes = settings.tables.days = true;
  analyze(input, "test.log", out, sums, settings);
  return sums;
}

// A log of the lines a mailer writes, in random order, with dates that
// change, come back and are junk, undated lines among them.
std::string generated_log(unsigned seed) {
  static const char *const messages[] = {
      "Ring",
      "Dialing 2:5020/52",
      "Connect 33600/ARQ",
      "Connect 14400",
      "Northern Lights (2:5020/52@fidonet)",
      "Point (2:5020/1600.7@fidonet)",
      "No address here",
      "(2:463/68@fidonet)",
      "File Request (FILES.LST)",
      "Received: 1/48211 Sent: 1/3112",
      "Received: 2/-100 Sent: 1/7",
      "Spawning BBS",
      "No Carrier",
      "Busy",
      "End of session",
      "quiet words",
  };
  // A junk date of a control byte, a byte above 0x7F and letters.
  static const char *const dates[] = {"14 Jun", "15 Jun", "14 Jun",
                                      ("\x01\xff"
                                       "junk"),
                                      "31 Dec"};
  std::mt19937 random(seed);
  std::string log;
  for (int i = 0; i < 400; i++) {
    const char *message = messages[random() % (sizeof messages / sizeof *messages)];
    if (random() % 10 == 0)
      log += std::string("undated ") + message + "\n";
    else
      log += log_line(message, dates[random() % (sizeof dates / sizeof *dates)]) + "\n";
  }
  return log;
}

TEST(Counters, TablesAddUpToTheTotals) {
  std::vector<std::pair<std::string, std::string>> logs = {
      {"the example's calls",
       log_of({log_line("Dialing 2:5020/52"), log_line("Connect 33600"),
               log_line("Northern Lights (2:5020/52@fidonet)"),
               log_line("Received: 1/48211 Sent: 1/3112"), log_line("Ring", "15 Jun"),
               log_line("Connect 28800", "15 Jun"),
               log_line("Point (2:5020/1600.7@fidonet)", "15 Jun"),
               log_line("File Request (FILES.LST)", "15 Jun"), log_line("Ring", "15 Jun"),
               log_line("Connect 2400", "15 Jun"), log_line("Spawning BBS", "15 Jun")})},
      {"counts before the first date", "+ no date, no time BINK Spawning BBS\n" + generated_log(1)},
  };
  for (unsigned seed = 2; seed < 12; seed++)
    logs.push_back({"generated, seed " + std::to_string(seed), generated_log(seed)});
  for (const auto &[name, log] : logs) {
    const TableSums s = sums_of(log);
    EXPECT_GT(s.sessions, 0u) << name;
    EXPECT_EQ(s.days.calls_in, s.totals.calls_in) << name;
    EXPECT_EQ(s.days.calls_out, s.totals.calls_out) << name;
    EXPECT_EQ(s.days.to_bbs, s.totals.to_bbs) << name;
    EXPECT_EQ(s.days.nulls, s.totals.nulls) << name;
    EXPECT_EQ(s.days.freqs, s.totals.freqs) << name;
    EXPECT_EQ(s.days.bytes_sent, s.totals.bytes_sent) << name;
    EXPECT_EQ(s.days.bytes_received, s.totals.bytes_received) << name;
    EXPECT_EQ(s.day_sessions, s.sessions) << name;
    EXPECT_EQ(s.node_in, s.sessions_in) << name;
    EXPECT_EQ(s.node_out, s.sessions_out) << name;
    EXPECT_EQ(s.node_in + s.node_out, s.tally_sessions) << name;
    EXPECT_LE(s.node_freqs, s.totals.freqs) << name;
  }
}

// Bytes and file requests go to the system of the latest session line; a
// session line without an address leaves them to no system; before the
// first session line they are no system's.
TEST(Counters, CountsGoToTheLatestSessionsSystem) {
  Counters c(CounterTables{true, true});
  c.take_date("14 Jun");
  c.bytes(5, 6, System());  // no session yet
  System a = c.session(CallDirection::OUTGOING, "+ 14 Jun 10:00:00 BINK A (1:1/1@fidonet)");
  ASSERT_TRUE(a.has_value());
  c.freq(a);
  c.bytes(100, 200, a);
  System none = c.session(CallDirection::INCOMING, "+ 14 Jun 10:00:00 BINK no address");
  EXPECT_FALSE(none.has_value());
  c.freq(none);
  c.take_date("15 Jun");
  c.bytes(1, 2, a);
  c.null("1:2/2@fidonet");  // a failed call to a system that never had a session
  ASSERT_EQ(c.nodes()->size(), 2u);
  const NodeRow &ra = *c.nodes()->begin();
  EXPECT_EQ(ra.address(), "1:1/1");
  EXPECT_EQ(ra.out, 1u);
  EXPECT_EQ(ra.in, 0u);
  EXPECT_EQ(ra.freqs, 1u);
  EXPECT_EQ(ra.bytes_sent, 101u);
  EXPECT_EQ(ra.bytes_received, 202u);
  EXPECT_EQ(ra.first_date(), "14 Jun");
  EXPECT_EQ(ra.last_date(), "15 Jun");
  const NodeRow &rb = *(c.nodes()->begin() + 1);
  EXPECT_EQ(rb.address(), "1:2/2");
  EXPECT_EQ(rb.failed, 1u);
  EXPECT_EQ(c.totals().freqs, 2u);
  EXPECT_EQ(c.totals().nulls, 1u);
  EXPECT_EQ(c.totals().bytes_sent, 106u);
  EXPECT_EQ(c.address_of(a), std::optional<std::string_view>("1:1/1"));
  EXPECT_FALSE(c.address_of(none).has_value());
  EXPECT_EQ(c.days()->size(), 2u);
  EXPECT_EQ(c.days()->begin()->sessions, 2u);
}

// A system's row is found through its tally entry once the entry has met
// it: the node table's index is asked only for a system's first session.
// A row made before any session (a failed call) is the one its sessions
// find, and two tally entries of one key (they differ after a zero byte)
// share its row.
TEST(Counters, ASystemMetAgainIsFoundByItsTallyEntry) {
  Counters c(CounterTables{true, false});
  c.take_date("14 Jun");
  c.null("1:2/2@fidonet");
  const struct {
    const char *name;
    CallDirection direction;
    std::string identification;
    uint32_t row;
  } sessions[] = {
      {"a new system", CallDirection::INCOMING, "A (1:1/1@fidonet)", 1},
      {"the failed call's system", CallDirection::OUTGOING, "B (1:2/2@fidonet)", 0},
      {"a key cut at a zero byte", CallDirection::INCOMING, std::string("C (1:3/3") + '\0' + "x@f)",
       2},
      {"the same key, another tally entry", CallDirection::OUTGOING,
       std::string("C (1:3/3") + '\0' + "y@f)", 2},
  };
  for (const auto &s : sessions) {
    const System system = c.session(s.direction, s.identification);
    ASSERT_TRUE(system.has_value()) << s.name;
    EXPECT_EQ(system->row, s.row) << s.name;
  }
  const uint64_t probes = TableProbes::of(*c.nodes());
  for (int round = 0; round < 100; round++)
    for (const auto &s : sessions) {
      const System system = c.session(s.direction, s.identification);
      ASSERT_TRUE(system.has_value()) << s.name << ", again";
      ASSERT_EQ(system->row, s.row) << s.name << ", again";
    }
  EXPECT_EQ(TableProbes::of(*c.nodes()), probes);
  ASSERT_EQ(c.nodes()->size(), 3u);
  const struct {
    const char *address;
    uint32_t in, out, failed;
  } expected[] = {{"1:2/2", 0, 101, 1}, {"1:1/1", 101, 0, 0}, {"1:3/3", 101, 101, 0}};
  for (size_t i = 0; i < 3; i++) {
    const NodeRow &r = *(c.nodes()->begin() + static_cast<long>(i));
    EXPECT_EQ(r.address(), expected[i].address) << "row " << i;
    EXPECT_EQ(r.in, expected[i].in) << "row " << i;
    EXPECT_EQ(r.out, expected[i].out) << "row " << i;
    EXPECT_EQ(r.failed, expected[i].failed) << "row " << i;
  }
  EXPECT_EQ(c.tally().entries().size(), 4u);
}

// A session's address is the key of the row that session() returned for
// it, which is the key found in its text: an address met first and again,
// cut at a zero byte or at the most a key holds, an "@" only before the
// "(", and texts without an address; with the node table and without.
TEST(Counters, SessionAddressIsTheTextsKey) {
  const struct {
    const char *name;
    std::string identification;
  } cases[] = {
      {"an address", "A (1:1/1@fidonet)"},
      {"the same address again", "B (1:1/1@fidonet)"},
      {"a point", "C (2:5020/1600.7@fidonet)"},
      {"cut at a zero byte", std::string("D (1:3/3") + '\0' + "x@f)"},
      {"the same key after another zero byte", std::string("E (1:3/3") + '\0' + "y@f)"},
      {"longer than a key", "F (2:5020/1600.12345678901234@fidonet)"},
      {"an @ only before the (", "G@home (1:2/2)"},
      {"the first ( of two", "H (1:4/4) (1:5/5@x)"},
      {"no @", "I (1:6/6)"},
      {"no (", "J 1:7/7@fidonet"},
      {"nothing after the (", "K (@"},
      {"empty", ""},
  };
  for (const bool nodes : {true, false}) {
    Counters c(CounterTables{nodes, false});
    c.take_date("14 Jun");
    for (int round = 0; round < 2; round++)
      for (const auto &s : cases) {
        const System system = c.session(CallDirection::INCOMING, s.identification);
        EXPECT_EQ(c.session_address(system, s.identification),
                  Counters::address_key(s.identification))
            << s.name << (nodes ? "" : ", without the node table") << ", round " << round;
      }
  }
}

// Without the tables, the totals and the tally count alone, and no count
// has a system.
TEST(Counters, WithoutTablesOnlyTheTotalsAndTheTallyCount) {
  Counters c;
  c.take_date("14 Jun");
  System a = c.session(CallDirection::OUTGOING, "A (1:1/1@fidonet)");
  EXPECT_FALSE(a.has_value());
  c.bytes(1, 2, a);
  EXPECT_EQ(c.nodes(), nullptr);
  EXPECT_EQ(c.days(), nullptr);
  EXPECT_EQ(c.totals().bytes_received, 2u);
  EXPECT_EQ(c.tally().entries().size(), 1u);
}

// A date on which nothing counts, among quiet lines the pass may skip,
// gets its row on every way the pass reads the log.
TEST(Counters, EveryPathTakesEveryDate) {
  const std::string log = log_of({
      log_line("Dialing 2:5020/52", "14 Jun"),
      log_line("Connect 33600", "14 Jun"),
      log_line("A (2:5020/52@fidonet)", "14 Jun"),
      log_line("tossing", "15 Jun"),
      log_line("tossing", "15 Jun"),
      log_line("tossing", "16 Jun"),
      log_line("tossing", "14 Jun"),
      "x:",  // dated lines too short for a date: an empty one, twice
      "y:",
      log_line("Ring", "17 Jun"),
      log_line("Connect 28800", "17 Jun"),
      log_line("B (2:5020/1600.7@fidonet)", "17 Jun"),
  });
  CounterTables days;
  days.days = true;
  const std::vector<PassPath> paths = every_pass_path();
  const std::string plain = tables_report_of(log, days, 0, paths.front());
  EXPECT_NE(plain.find("\n15 Jun   "), std::string::npos) << plain;
  EXPECT_NE(plain.find("\n16 Jun   "), std::string::npos) << plain;
  for (const PassPath &path : paths)
    for (size_t read : {0, 1, 7, 64, 257})
      EXPECT_EQ(tables_report_of(log, days, read, path), plain)
          << path.name << ", reads of " << read;
}

}  // namespace
