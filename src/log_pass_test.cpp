// The pass over logs of both layouts: binkd lines by the binkd rules, the
// other lines by the fixed-column rules, along every path the pass has; the
// logs kept from real binkd runs against their reports worked out by hand.
#include "log_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_logs.h"

namespace {

// A binkd line of PID pid, dated 31 Dec.
std::string binkd(int pid, const std::string &message) {
  return "+ 31 Dec 19:39:39 [" + std::to_string(pid) + "] " + message;
}

// The report's text from "Please wait..." on, along every pass path and
// with the reference reader, which must all agree; empty if they do not.
std::string agreed_report(const std::string &log) {
  const std::string reference = reference_report_of(log);
  for (const PassPath &path : every_pass_path())
    for (size_t max_read : {size_t{0}, size_t{1}, size_t{300}})
      if (report_of(log, max_read, path) != reference) {
        ADD_FAILURE() << path.name << ", reads of " << max_read << ":\n"
                      << report_of(log, max_read, path) << "\nthe reference:\n"
                      << reference;
        return "";
      }
  return reference;
}

TEST(LogPass, EachLineIsReadByTheRulesOfItsLayout) {
  // A binkd line is never read by the fixed-column phrase rules (its PID
  // would be a tag, a name like "Ring of Fire" a phrase), nor a
  // fixed-column line by the binkd rules; both count into one report.
  const std::string fixed_session =
      log_of({log_line("Dialing 2:5020/52"), log_line("Connect 33600/ARQ"),
              log_line("Northern Lights (2:5020/52@fidonet)")});
  const std::string binkd_session =
      log_of({binkd(7, "incoming session with 127.0.0.1"), binkd(7, "SYS Ring of Fire"),
              binkd(7, "addr: 2:5020/1600@fidonet"),
              binkd(7, "done (from 2:5020/1600@fidonet, OK, S/R: 0/1 (0/2048 bytes))")});
  struct {
    const char *name;
    std::string log;
    std::vector<std::string> lines;  // in the report, in this order
  } cases[] = {
      {"binkd lines with fixed-column phrases",
       binkd_session,
       {"\nConnection from Ring of Fire (2:5020/1600@fidonet) at 127.0.0.1",
        "31 Dec to 31 Dec        1          0       0       0       0       0k       2k",
        "2:5020/1600     -    1 (100.0%)"}},
      {"both layouts in one log",
       fixed_session + binkd_session,
       {"\nConnected to Northern Lights (2:5020/52@fidonet) at 33600/ARQ",
        "\nConnection from Ring of Fire (2:5020/1600@fidonet) at 127.0.0.1",
        "14 Jun to 31 Dec        1          1       0       0       0       0k       2k",
        "2:5020/52       -    1 (50.0%)", "2:5020/1600     -    1 (50.0%)"}},
      {"a binkd line while a fixed-column call waits for its deciding line",
       log_of({log_line("Ring"), log_line("Connect 2400"), binkd(9, "SYS Ring of Fire"),
               log_line("Tundra Relay (2:463/68@fidonet)")}),
       {"\nConnection from Tundra Relay (2:463/68@fidonet) at 2400",
        "14 Jun to 14 Jun        1          0       0       0       0       0k       0k"}},
      {"binkd lines dated from their columns 2-7, after a fixed-column line",
       log_of({log_line("quiet"), "- 01 Jan 00:00:01 [12345678] BEGIN",
               "+ 02 Feb 10:11:12 [3] call to 1:2/3@fidonet",
               "+ 03 Mar 23:59:59 [4] connection to 1:2/4@fidonet failed: refused"}),
       {"14 Jun to 03 Mar        0          0       0       1       0       0k       0k"}},
      {"a line of the binkd shape but for a PID of letters",
       log_of({"+ 31 Dec 19:39:39 [abc] Connect 9600"}),
       {"31 Dec to         0          1       0       0       0       0k       0k"}},
  };
  for (const auto &c : cases) {
    const std::string report = agreed_report(c.log);
    size_t at = 0;
    for (const std::string &line : c.lines) {
      size_t found = report.find(line, at);
      EXPECT_NE(found, std::string::npos) << c.name << ": no \"" << line << "\" in\n" << report;
      at = found == std::string::npos ? at : found + line.size();
    }
  }
}

TEST(LogPass, TheLaterPiecesOfALongBinkdLineAreNoLines) {
  // A binkd line longer than a line of the log is read as its first piece:
  // what its later pieces hold (a long path here, with phrases and
  // something like a date) counts nothing and dates nothing.
  const std::string tail = std::string(300, '/') + "+ 15 Jan 10:00:00 BINK Connect 2400 Ring";
  const std::string sent = binkd(7, "sent: /srv/fido/out" + tail + " (1, 1 CPS, 2:5020/1)");
  const std::string rcvd = binkd(7, "rcvd: x.req" + std::string(260, ' ') + tail);
  const std::string plain =
      log_of({binkd(7, "incoming session with 127.0.0.1"), binkd(7, "addr: 2:5020/1@fidonet"),
              binkd(7, "done (from 2:5020/1, OK, S/R: 1/1 (1/1 bytes))")});
  const std::string with_long =
      log_of({binkd(7, "incoming session with 127.0.0.1"), binkd(7, "addr: 2:5020/1@fidonet"), sent,
              rcvd, binkd(7, "done (from 2:5020/1, OK, S/R: 1/1 (1/1 bytes))")});
  std::string report = agreed_report(with_long);
  // The request counts once, from the first piece; nothing else changes.
  const std::string want =
      "31 Dec to 31 Dec        1          0       0       0       1       0k       0k";
  EXPECT_NE(report.find(want), std::string::npos) << report;
  EXPECT_EQ(report.find("15 Jan"), std::string::npos) << report;
  EXPECT_NE(agreed_report(plain).find(
                "31 Dec to 31 Dec        1          0       0       0       0       0k       0k"),
            std::string::npos);
  // A fixed-column line as long keeps its later pieces as lines: they are
  // dated, and their phrases count.
  const std::string fixed = log_line("quiet" + tail);
  EXPECT_NE(agreed_report(log_of({fixed})).find("14 Jun to //////        1          0"),
            std::string::npos);
}

TEST(LogPass, LogsOfRealBinkdRunsGiveTheirReports) {
  // Each kept log, along every path of the pass, gives the report worked
  // out by hand beside it.
  const std::string dir = std::string(QUORVEL_SOURCE_DIR) + "/tests/binkd/fixtures";
  for (const char *name : {"freq", "session-ok", "bad-password-busy", "refused-busy-timeout"}) {
    const std::string log = file_text(dir + "/" + name + ".log");
    const std::string want = file_text(dir + "/" + name + ".report");
    ASSERT_FALSE(log.empty() || want.empty()) << name << ": no fixture in " << dir;
    EXPECT_EQ(agreed_report(log), "\n" + want.substr(0, want.size() - 1)) << name;
  }
}

}  // namespace
