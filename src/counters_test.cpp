// The counters: each count reaches the totals, the day's row and the
// system's row together, so that the tables add up to the totals on any
// log; and every date the capture takes gets its row, whichever way the
// pass reads the log.
#include "counters.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// One count on the counters: a session line by its identification text, a
// failed call or bytes by the address a binkd line names, a file request or
// bytes of the latest session's system, or a change of date.
struct NodeCount {
  enum Kind { SESSION_IN, SESSION_OUT, FAILED, BYTES, FREQ_OF_SESSION, BYTES_OF_SESSION, DATE };
  Kind kind;
  std::string text;  // the identification, the address or the date
};

std::string node_row_text(const NodeRow &r) {
  return "[" + std::string(r.address()) + "] " + std::to_string(r.in) + " " +
         std::to_string(r.out) + " " + std::to_string(r.failed) + " " + std::to_string(r.freqs) +
         " " + std::to_string(r.bytes_sent) + " " + std::to_string(r.bytes_received) + " [" +
         std::string(r.first_date()) + "] [" + std::string(r.last_date()) + "]";
}

// The counts on the counters, whose sessions find their rows through the
// tally, and on a node table alone, which finds every row by its key; the
// rows of both, and the row each session returned, must agree.
void expect_rows_as_by_key(const std::string &name, const std::vector<NodeCount> &counts) {
  Counters counters(CounterTables{true, false});
  NodeTable by_key;
  System latest, latest_by_key;
  counters.take_date("14 Jun");
  std::string date = "14 Jun";
  for (size_t i = 0; i < counts.size(); i++) {
    const NodeCount &c = counts[i];
    const std::string at = name + ", count " + std::to_string(i);
    switch (c.kind) {
      case NodeCount::SESSION_IN:
      case NodeCount::SESSION_OUT: {
        const CallDirection direction =
            c.kind == NodeCount::SESSION_IN ? CallDirection::INCOMING : CallDirection::OUTGOING;
        latest = counters.session(direction, c.text);
        const std::optional<std::string_view> key = Counters::address_key(c.text);
        latest_by_key = key ? System(by_key.count_session(*key, direction, date)) : std::nullopt;
        ASSERT_EQ(latest.has_value(), latest_by_key.has_value()) << at;
        if (latest) {
          EXPECT_EQ(latest->row, latest_by_key->row) << at;
        }
        break;
      }
      case NodeCount::FAILED:
        counters.null(c.text);
        by_key.count_failed(c.text, date);
        break;
      case NodeCount::BYTES:
        counters.bytes(3, 4096, c.text);
        by_key.add_bytes(c.text, 3, 4096, date);
        break;
      case NodeCount::FREQ_OF_SESSION:
        counters.freq(latest);
        if (latest_by_key)
          by_key.count_freq(*latest_by_key, date);
        break;
      case NodeCount::BYTES_OF_SESSION:
        counters.bytes(1024, 5, latest);
        if (latest_by_key)
          by_key.add_bytes(*latest_by_key, 1024, 5, date);
        break;
      case NodeCount::DATE:
        counters.take_date(c.text);
        date = c.text;
        break;
    }
  }
  std::vector<std::string> rows, rows_by_key;
  for (const NodeRow &r : *counters.nodes())
    rows.push_back(node_row_text(r));
  for (const NodeRow &r : by_key)
    rows_by_key.push_back(node_row_text(r));
  EXPECT_EQ(rows, rows_by_key) << name;
  EXPECT_FALSE(rows.empty()) << name;
}

// Whichever way a system is first met - a session, a failed call, bytes by
// address, a key a zero byte cut short - every later count finds its one
// row, as a table by key alone finds it.
TEST(Counters, SessionsFindTheRowsATableByKeyFinds) {
  using C = NodeCount;
  const std::string cut = std::string("C (1:3/3") + '\0' + "x@f)";
  const std::string cut_again = std::string("C (1:3/3") + '\0' + "y@f)";
  const std::vector<std::pair<std::string, std::vector<NodeCount>>> cases = {
      {"sessions met again",
       {{C::SESSION_IN, "A (1:1/1@fidonet)"},
        {C::SESSION_OUT, "B (1:2/2@fidonet)"},
        {C::DATE, "15 Jun"},
        {C::SESSION_OUT, "A (1:1/1@fidonet)"},
        {C::FREQ_OF_SESSION, ""},
        {C::BYTES_OF_SESSION, ""}}},
      {"a failed call before the first session",
       {{C::FAILED, "1:2/2@fidonet"},
        {C::DATE, "15 Jun"},
        {C::SESSION_IN, "B (1:2/2@fidonet)"},
        {C::FAILED, "1:2/2@fidonet"}}},
      {"a failed call and bytes by address after the session",
       {{C::SESSION_IN, "A (1:1/1@fidonet)"},
        {C::DATE, "15 Jun"},
        {C::FAILED, "1:1/1@fidonet"},
        {C::BYTES, "1:1/1"},
        {C::SESSION_OUT, "A (1:1/1@fidonet)"}}},
      {"bytes by address before the first session",
       {{C::BYTES, "1:4/4@fidonet"}, {C::SESSION_OUT, "D (1:4/4@fidonet)"}}},
      {"the whole key's session before the cut key's",
       {{C::SESSION_IN, "C (1:3/3@fidonet)"},
        {C::SESSION_OUT, cut},
        {C::SESSION_OUT, cut_again},
        {C::FAILED, "1:3/3@fidonet"}}},
      {"the cut key's session before the whole key's",
       {{C::SESSION_OUT, cut},
        {C::SESSION_IN, "C (1:3/3@fidonet)"},
        {C::FAILED, "1:3/3"},
        {C::SESSION_OUT, cut_again}}},
      {"a failed call to the cut key's system",
       {{C::FAILED, std::string("1:3/3") + '\0' + "z"}, {C::SESSION_OUT, cut}}},
      {"an address longer than a key",
       {{C::SESSION_IN, "E (2:5020/1234567890.12345@fidonet)"},
        {C::FAILED, "2:5020/1234567890.12399@fidonet"},
        {C::SESSION_OUT, "E (2:5020/1234567890.12@fidonet)"}}},
      {"an empty address",
       {{C::SESSION_IN, "F (@fidonet)"}, {C::FAILED, "@fidonet"}, {C::SESSION_IN, "no address"}}},
  };
  for (const auto &[name, counts] : cases)
    expect_rows_as_by_key(name, counts);
  // Counts drawn at random over few addresses, so that each is met every
  // way and again.
  const std::vector<std::string> addresses = {"1:1/1", "1:2/2", "1:3/3",
                                              std::string("1:3/3") + '\0' + "q", ""};
  for (unsigned seed = 1; seed <= 20; seed++) {
    std::mt19937 random(seed);
    std::vector<NodeCount> counts;
    for (int i = 0; i < 60; i++) {
      const std::string &address = addresses[random() % addresses.size()];
      const auto kind = static_cast<NodeCount::Kind>(random() % 7);
      if (kind == C::SESSION_IN || kind == C::SESSION_OUT)
        counts.push_back({kind, "S (" + address + "@fidonet)"});
      else if (kind == C::DATE)
        counts.push_back({kind, random() % 2 ? "16 Jun" : "17 Jun"});
      else
        counts.push_back({kind, address + "@fidonet"});
    }
    expect_rows_as_by_key("drawn, seed " + std::to_string(seed), counts);
  }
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

// The date held after each date taken is the last one's first six
// characters, and the day table has a row for each date taken, in order of
// first taking, however alike the dates are: whole or short, the same but
// for their last characters, longer than a date, or taken again.
TEST(Counters, TheDateHeldIsTheLastOneTaken) {
  const std::vector<std::vector<std::string>> cases = {
      {"14 Jun", "14 Jun", "14 Jul", "14 Jun", "14 Jul"},
      {"14 Jun", "14 Ju", "14 Jun", "14 J", "14 Ju", "14 Ju"},
      {"", "", "14 Jun", "", "14 Jun"},
      {"14 Jun 2027", "14 Jun", "14 Jun!", "x4 Jun", "14 Jun"},
      {"1", "", "1", "2", "12", "1"},
      {"14 Jun", "15 Jun", "15 Jun", "14 Jun", "14 Jun", "15 Jun"},
  };
  for (const std::vector<std::string> &taken : cases) {
    CounterTables days;
    days.days = true;
    Counters c(days);
    std::vector<std::string> rows;  // the dates in order of first taking
    std::string name;
    for (const std::string &date : taken) {
      name += "\"" + date + "\" ";
      c.take_date(date);
      const std::string held = date.substr(0, 6);
      EXPECT_EQ(c.date(), held) << "after " << name;
      EXPECT_EQ(c.totals().first_date.view(), taken.front().substr(0, 6)) << "after " << name;
      if (std::find(rows.begin(), rows.end(), held) == rows.end())
        rows.push_back(held);
    }
    std::vector<std::string> table;
    for (const DayRow &row : *c.days())
      table.push_back(std::string(row.date()));
    // The undated row is shown as the empty date's once that is taken.
    std::vector<std::string> expected = rows;
    if (std::find(rows.begin(), rows.end(), "") != rows.end()) {
      expected.erase(std::find(expected.begin(), expected.end(), ""));
      expected.insert(expected.begin(), "");
    }
    EXPECT_EQ(table, expected) << name;
  }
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

// The dates of long runs' later pieces, junk as those of an EMSI line's
// list of addresses, get their rows in the order first taken on every way
// the pass reads the log, many of them in one stretch of quiet lines.
TEST(Counters, EveryPathTakesTheDatesOfLaterPieces) {
  std::string akas = log_line("AKA:", "14 Jun");
  for (int n = 1; akas.size() < 1500; n++)
    akas += " " + std::to_string(n * 7 % 90) + ":" + std::to_string(n * 37 % 500) + "/" +
            std::to_string(n * 11 % 300) + ".2@othernet";
  std::string log = log_of({log_line("Ring", "14 Jun"), log_line("Connect 33600", "14 Jun"),
                            log_line("A (2:5020/52@fidonet)", "14 Jun")});
  for (int i = 0; i < 40; i++)
    log += akas.substr(static_cast<size_t>(i) * 3) + "\n" + log_line("tossing", "15 Jun") + "\n";
  log += log_of({log_line("Ring", "16 Jun"), log_line("Connect 28800", "16 Jun"),
                 log_line("B (2:5020/1600.7@fidonet)", "16 Jun")});
  CounterTables days;
  days.days = true;
  const std::vector<PassPath> paths = every_pass_path();
  const std::string plain = tables_report_of(log, days, 0, paths.front());
  EXPECT_NE(plain.find("\n15 Jun   "), std::string::npos) << plain;
  for (const PassPath &path : paths)
    for (size_t read : {0, 1, 64, 257, 4096})
      EXPECT_EQ(tables_report_of(log, days, read, path), plain)
          << path.name << ", reads of " << read;
}

}  // namespace
