#include "analysis/address_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/test_support.h"

namespace {

// A log of outgoing sessions, one per identification text.
std::string sessions_log(const std::vector<std::string> &ids) {
  std::string log;
  for (const std::string &id : ids)
    log += log_line("Connect 2400") + "\n" + log_line(id) + "\n";
  return log;
}

// The address table of a report: everything from its header on.
std::string table_of(const std::string &report) {
  size_t at = report.find("\n\nAddress ");
  return at == std::string::npos ? "" : report.substr(at);
}

std::string header(int total) {
  return "\n\nAddress          Calls (%) [Total mailer connections: " + std::to_string(total) + "]";
}

struct TableCase {
  const char *name;
  std::vector<std::string> ids;
  std::string rows;
};

TEST(AddressTally, Table) {
  const TableCase cases[] = {
      {"the same address twice",
       {"A (1:105/42@fidonet)", "B (1:105/42@fidonet)"},
       "\n1:105/42        -    2 (100.0%)"},
      {"a shorter address after a longer one",
       {"A (1:105/42@fidonet)", "B (1:105/4@fidonet)"},
       "\n1:105/42        -    1 (50.0%)\n1:105/4         -    1 (50.0%)"},
      {"a longer address after a shorter one",
       {"B (1:105/4@fidonet)", "A (1:105/42@fidonet)"},
       "\n1:105/4         -    1 (50.0%)\n1:105/42        -    1 (50.0%)"},
      {"rows in order of first appearance, not sorted",
       {"(3:1/1@x)", "(1:1/1@x)", "(2:1/1@x)", "(1:1/1@x)"},
       "\n3:1/1           -    1 (25.0%)\n1:1/1           -    2 (50.0%)"
       "\n2:1/1           -    1 (25.0%)"},
      {"an address of 19 characters seen twice",
       {"(1:2345/6789.1234567@x)", "(1:2345/6789.1234567@y)"},
       "\n1:2345/6789.1234567" + std::string(20, ' ') + " -    2 (100.0%)"},
      {"addresses of 20 and more characters cut to 19",
       {"(1:2345/6789.12345678@x)", "(1:2345/6789.123456789@x)", "(1:2345/6789.12345678@x)"},
       "\n1:2345/6789.1234567" + std::string(20, ' ') + " -    3 (100.0%)"},
      {"the empty address before a real one",
       {"(@fidonet)", "(1:2/3@fidonet)"},
       "\n" + std::string(15, ' ') + " -    1 (50.0%)\n1:2/3           -    1 (50.0%)"},
      {"the empty address after a real one",
       {"(1:2/3@fidonet)", "(@fidonet)", "(@x)"},
       "\n1:2/3           -    1 (33.3%)\n" + std::string(15, ' ') + " -    2 (66.7%)"},
      {"an @ before the ( runs the address to the end of the line",
       {"sysop@host (1:2/3)", "sysop@host (1:2/3)"},
       "\n1:2/3)          -    2 (100.0%)"},
      {"an @ without ( records nothing",
       {"sysop@host", "(1:2/3@x)"},
       "\n1:2/3           -    1 (50.0%)"},
      {"no @ records nothing", {"Node (1:2/3)"}, ""},
      {"no closing parenthesis needed", {"Node (1:2/3@"}, "\n1:2/3           -    1 (100.0%)"},
      {"15 characters are followed directly by the dash",
       {"(1:234/5678.9012@x)"},
       "\n1:234/5678.9012 -    1 (100.0%)"},
      {"16 characters are followed by 20 spaces",
       {"(1:234/5678.90123@x)"},
       "\n1:234/5678.90123" + std::string(20, ' ') + " -    1 (100.0%)"},
      {"control bytes in an address are shown as ?",
       {"(1:2/\x1b[2J@x)"},
       "\n1:2/?[2J        -    1 (100.0%)"},
  };
  for (const TableCase &c : cases) {
    std::string report = report_of(sessions_log(c.ids));
    EXPECT_EQ(table_of(report), header(static_cast<int>(c.ids.size())) + c.rows) << c.name;
  }
}

TEST(AddressTally, SharesHalfwayBetweenTwoPrintedValues) {
  // 1 and 15 sessions of 16 are 6.25% and 93.75% exactly: printf rounds
  // such a share to the even last digit, the same on every platform.
  std::vector<std::string> ids(16, "(2:2/2@x)");
  ids[0] = "(1:1/1@x)";
  EXPECT_EQ(table_of(report_of(sessions_log(ids))),
            header(16) + "\n1:1/1           -    1 ( 6.2%)\n2:2/2           -   15 (93.8%)");
}

TEST(AddressTally, ShareWiderThanItsField) {
  // calls_in 2, to_bbs 1, calls_out 2: 3 mailer connections, all with one
  // address that had 3 sessions.
  std::string log =
      log_of({log_line("Ring"), log_line("Connect 2400"), log_line("(1:2/3@x)"), log_line("Ring"),
              log_line("Connect 2400"), log_line("Spawning BBS"), log_line("Connect 2400"),
              log_line("(1:2/3@x)"), log_line("Connect 2400"), log_line("(1:2/3@x)")});
  // The third session above comes from a connect of the second outgoing call.
  EXPECT_EQ(table_of(report_of(log)), header(3) + "\n1:2/3           -    3 (100.0%)");
}

TEST(AddressTally, ZeroOrNegativeDivisor) {
  // Sessions counted while the BBS hand-overs outweigh the calls: the share
  // is whatever printf makes of the value.
  std::string zero =
      log_of({log_line("Connect 2400"), log_line("(1:2/3@x)"), log_line("Spawning BBS")});
  EXPECT_EQ(table_of(report_of(zero)), header(0) + "\n1:2/3           -    1 ( inf%)");
  std::string negative = log_of({log_line("Connect 2400"), log_line("(1:2/3@x)"),
                                 log_line("Spawning BBS"), log_line("Spawning BBS")});
  EXPECT_EQ(table_of(report_of(negative)), header(-1) + "\n1:2/3           -    1 (-100.0%)");
}

TEST(AddressTally, ManyAddressesKeepTheirOwnCounts) {
  // Enough distinct addresses to grow the index several times; every one is
  // seen twice, some of them as prefixes of others.
  AddressTally tally;
  tally_init(&tally);
  const int n = 5000;
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < n; i++) {
      std::string line = "x (1:" + std::to_string(i) + "/1@fidonet)";
      tally_record(&tally, line.data(), line.size());
    }
  int rows = 0;
  for (const AddressEntry *e = tally.head; e != nullptr; e = e->next, rows++) {
    ASSERT_EQ(std::string(e->name), "1:" + std::to_string(rows) + "/1");
    ASSERT_EQ(e->calls, 2u) << e->name;
  }
  EXPECT_EQ(rows, n);
  tally_release(&tally);
}

}  // namespace
