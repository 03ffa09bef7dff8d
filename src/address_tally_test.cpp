#include "address_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "keyed_hash.h"
#include "testing/tally_index_probes.h"
#include "testing/test_logs.h"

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

TEST(AddressTally, RowsWithEqualAndDifferentCounts) {
  // Rows end alike when their counts are alike: counts that repeat, that
  // differ, and that are large, in no particular order, each with its own
  // share of the 1131 sessions.
  const struct {
    const char *address;
    int sessions;
  } rows[] = {{"1:1/1", 1}, {"1:1/2", 300}, {"1:1/3", 2},   {"1:1/4", 1}, {"1:1/5", 300},
              {"1:1/6", 2}, {"1:1/7", 257}, {"1:1/8", 255}, {"1:1/9", 13}};
  std::vector<std::string> ids;
  std::string expected = header(1131);
  for (const auto &row : rows) {
    for (int i = 0; i < row.sessions; i++)
      ids.push_back(std::string("(") + row.address + "@x)");
    char ending[64];
    snprintf(ending, sizeof ending, " - %4d (%4.1f%%)", row.sessions, row.sessions * 100.0 / 1131);
    expected += "\n" + std::string(row.address) + std::string(10, ' ') + ending;
  }
  EXPECT_EQ(table_of(report_of(sessions_log(ids))), expected);
}

TEST(AddressTally, WhatARecordCounts) {
  const std::string long_address = "2:5020/1600.12345678901234";  // 26 characters
  const struct {
    const char *name;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, uint32_t>> entries;
  } cases[] = {
      {"an identification line", {"Node (1:2/3@fidonet)"}, {{"1:2/3", 1}}},
      {"the first ( and the first @ after it", {"Node (1:2/3@fidonet) (4:5/6@x)"}, {{"1:2/3", 1}}},
      {"an @ before the ( does not end the address", {"a@b Node (1:2/3@fidonet)"}, {{"1:2/3", 1}}},
      {"with an @ before the ( alone, the address runs to the end",
       {"a@b Node (1:2/3"},
       {{"1:2/3", 1}}},
      {"a second ( is part of the address", {"((1:2/3@x)"}, {{"(1:2/3", 1}}},
      {"no ( records nothing", {"Node 1:2/3@fidonet)"}, {}},
      {"no @ records nothing", {"Node (1:2/3)"}, {}},
      {"an empty line records nothing", {""}, {}},
      {"an ( at the very end after an @: the empty address", {"x@y ("}, {{"", 1}}},
      {"addresses cut to 19 characters",
       {"(" + long_address + "@x)"},
       {{long_address.substr(0, 19), 1}}},
      {"addresses that differ only after 19 characters are one",
       {"(" + long_address + "@x)", "(" + long_address.substr(0, 19) + "9@x)",
        "(" + long_address.substr(0, 19) + "@x)"},
       {{long_address.substr(0, 19), 3}}},
      {"an address one shorter is another",
       {"(" + long_address + "@x)", "(" + long_address.substr(0, 18) + "@x)"},
       {{long_address.substr(0, 19), 1}, {long_address.substr(0, 18), 1}}},
      {"an address's prefixes and longer ones are others, the empty one too",
       {"(1:2/3@x)", "(1:2/@x)", "(1:2/34@x)", "(@x)", "(1:2/4@x)", "(1:2/3@y)"},
       {{"1:2/3", 2}, {"1:2/", 1}, {"1:2/34", 1}, {"", 1}, {"1:2/4", 1}}},
      {"an address of 19 characters and its prefix of 18",
       {"(2:5020/1234.5678901@x)", "(2:5020/1234.567890@x)", "(2:5020/1234.5678901@x)"},
       {{"2:5020/1234.5678901", 2}, {"2:5020/1234.567890", 1}}},
      {"addresses are compared byte for byte",
       {"(a/1@x)", "(A/1@x)", "(a/1@X)", "(a/1 @x)"},
       {{"a/1", 2}, {"A/1", 1}, {"a/1 ", 1}}},
      {"bytes 0x80 and above and control bytes are kept as they are",
       {"(\xC4\xFF\x1b@x)", "(\xC4\xFF\x1b@y)"},
       {{"\xC4\xFF\x1b", 2}}},
  };
  for (const auto &c : cases) {
    // The entry that record() returns is the one named by the address the
    // line holds, and none where it holds none.
    AddressTally tally;
    for (const std::string &line : c.lines) {
      std::string_view address;
      const bool has_address = AddressTally::address_in(line, &address);
      const AddressEntry *entry = tally.record(line);
      if (!has_address) {
        EXPECT_EQ(entry, nullptr) << c.name;
        continue;
      }
      ASSERT_NE(entry, nullptr) << c.name;
      EXPECT_EQ(entry->name_view(), address) << c.name;
      EXPECT_EQ(entry->node, 0u) << c.name;
    }
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const AddressEntry &e : tally.entries())
      got.emplace_back(std::string(e.name_view()), e.calls);
    EXPECT_EQ(got, c.entries) << c.name;
  }
}

TEST(AddressTally, ManyAddressesKeepTheirOwnCounts) {
  // Enough distinct addresses to grow the index several times; every one is
  // seen twice, some of them as prefixes of others.
  AddressTally tally;
  const int n = 5000;
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < n; i++)
      tally.record("x (1:" + std::to_string(i) + "/1@fidonet)");
  int rows = 0;
  for (const AddressEntry &e : tally.entries()) {
    ASSERT_EQ(std::string(e.name_view()), "1:" + std::to_string(rows) + "/1");
    ASSERT_EQ(e.calls, 2u) << e.name_view();
    rows++;
  }
  EXPECT_EQ(rows, n);
}

TEST(AddressTally, ABigTallyCountsEveryRecordInItsOrder) {
  // 40,000 addresses take the index through seven sizes. Half of them come
  // twice in a row and every seventh again five records later; the entries
  // are looked at halfway too, and the tally goes on after that.
  const size_t n = 40000;
  auto line = [](size_t i) { return "x (2:" + std::to_string(i) + "/1@fidonet)"; };
  std::vector<uint32_t> calls(n, 0);
  AddressTally tally;
  auto record = [&](size_t i) {
    tally.record(line(i));
    calls[i]++;
  };
  for (size_t i = 0; i < n; i++) {
    record(i);
    if (i % 2 == 0)
      record(i);
    if (i >= 5 && i % 7 == 0)
      record(i - 5);
    if (i == 3 * n / 4) {
      const std::deque<AddressEntry> &so_far = tally.entries();
      ASSERT_EQ(so_far.size(), i + 1);
      EXPECT_EQ(so_far.back().calls, calls[i]);
    }
  }
  size_t row = 0;
  for (const AddressEntry &e : tally.entries()) {
    ASSERT_LT(row, n);
    ASSERT_EQ(std::string(e.name_view()), "2:" + std::to_string(row) + "/1") << "row " << row;
    ASSERT_EQ(e.calls, calls[row]) << "row " << row;
    row++;
  }
  EXPECT_EQ(row, n);
}

// FNV-1a, a fixed hash with no key: anyone can search offline for addresses
// that share its low bits.
uint32_t fnv1a(uint32_t h, const char *text, size_t len) {
  for (size_t i = 0; i < len; i++)
    h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

// The first n addresses of the form 2:5020/NNNN.MMMM whose FNV-1a hashes
// share their low 12 bits: all of them would start at the same slot of a
// table of 4096 indexed by those bits.
std::vector<std::string> colliding_addresses(size_t n) {
  std::vector<std::string> found;
  char text[32];
  for (unsigned node = 0; node < 10000 && found.size() < n; node++) {
    snprintf(text, sizeof text, "2:5020/%04u.", node);
    uint32_t prefix = fnv1a(2166136261u, text, 12);
    for (unsigned point = 0; point < 10000 && found.size() < n; point++) {
      const char digits[4] = {
          static_cast<char>('0' + point / 1000), static_cast<char>('0' + point / 100 % 10),
          static_cast<char>('0' + point / 10 % 10), static_cast<char>('0' + point % 10)};
      if ((fnv1a(prefix, digits, 4) & 0xfff) == 0)
        found.push_back(std::string(text) + std::string(digits, 4));
    }
  }
  return found;
}

TEST(AddressTally, AddressesCraftedToCollide) {
  const size_t n = 2000;
  std::vector<std::string> addresses = colliding_addresses(n);
  ASSERT_EQ(addresses.size(), n);
  // Every address once in order, then two thirds of them again backwards,
  // then one third a third time: 1, 2 or 3 sessions each, and rows that must
  // still come in the order of first appearance.
  AddressTally tally;
  uint64_t records = 0;
  auto record = [&](size_t i) {
    tally.record("Node (" + addresses[i] + "@fidonet)");
    records++;
  };
  for (size_t i = 0; i < n; i++)
    record(i);
  for (size_t i = n; i-- > 0;)
    if (i % 3 != 0)
      record(i);
  for (size_t i = 0; i < n; i++)
    if (i % 3 == 2)
      record(i);

  size_t rows = 0;
  for (const AddressEntry &e : tally.entries()) {
    ASSERT_LT(rows, n);
    ASSERT_EQ(std::string(e.name_view()), addresses[rows]) << "row " << rows;
    ASSERT_EQ(e.calls, 1u + (rows % 3 != 0) + (rows % 3 == 2)) << e.name_view();
    rows++;
  }
  EXPECT_EQ(rows, n);
  // With the index at most half full, finding an address looks at a few
  // slots, whatever the addresses are; under the fixed hash they would all
  // start at one slot, and finding one would look at a thousand.
  const uint64_t probes = TallyIndexProbes::slots_to_find_all(tally);
  EXPECT_LT(static_cast<double>(probes) / static_cast<double>(n), 6.0)
      << probes << " slots looked at to find " << n << " addresses after " << records << " records";
}

// The index slot of each address of lines, once they are all recorded: where
// the addresses land follows from the index's key.
std::vector<size_t> slots_of_each(AddressTally &tally, const std::vector<std::string> &lines) {
  for (const std::string &line : lines)
    tally.record(line);
  return TallyIndexProbes::slot_of_each_entry(tally);
}

TEST(AddressTally, EveryTallyHasItsOwnKey) {
  // Two tallies side by side, and a third made after the first is gone,
  // take the same 500 addresses into an index of 1024 slots. Under one key
  // they would land in the same slots; under keys of their own, the slots
  // of any two differ somewhere.
  std::vector<std::string> lines;
  for (int i = 0; i < 500; i++)
    lines.push_back("Node (2:5020/" + std::to_string(i) + "@fidonet)");
  std::vector<size_t> slots[3];
  {
    AddressTally first, second;
    slots[0] = slots_of_each(first, lines);
    slots[1] = slots_of_each(second, lines);
    // Each index still finds its addresses, where they are.
    EXPECT_EQ(slots_of_each(first, lines), slots[0]);
    for (AddressTally *t : {&first, &second}) {
      ASSERT_EQ(t->entries().size(), lines.size());
      EXPECT_EQ(t->entries().front().calls, t == &first ? 2u : 1u);
      EXPECT_EQ(t->entries().back().calls, t == &first ? 2u : 1u);
    }
  }
  AddressTally third;
  slots[2] = slots_of_each(third, lines);
  std::vector<size_t> sorted = slots[0];
  std::sort(sorted.begin(), sorted.end());
  ASSERT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
      << "two entries in one slot";
  ASSERT_LT(sorted.back(), 1024u) << "an entry in no slot";
  for (int a = 0; a < 3; a++)
    for (int b = a + 1; b < 3; b++)
      EXPECT_NE(slots[a], slots[b]) << "tallies " << a << " and " << b << " share a key";
}

TEST(AddressTally, AGivenKeyIsTheOneItHashesWith) {
  // Tallies given one key place the addresses in the same slots, and one
  // given another key places them elsewhere.
  std::vector<std::string> lines;
  for (int i = 0; i < 500; i++)
    lines.push_back("Node (2:5020/" + std::to_string(i) + "@fidonet)");
  const TallyKey key = {{0x0706050403020100u, 0x0f0e0d0c0b0a0908u}};
  const TallyKey other = {{0x0706050403020100u, 0x0f0e0d0c0b0a0909u}};
  AddressTally first(key), second(key), third(other);
  std::vector<size_t> slots = slots_of_each(first, lines);
  EXPECT_EQ(slots_of_each(second, lines), slots);
  EXPECT_NE(slots_of_each(third, lines), slots);
  ASSERT_EQ(first.entries().size(), lines.size());
  EXPECT_EQ(first.entries().back().name_view(), "2:5020/499");
}

TEST(AddressTally, AddressesWhoseHashesShareTheirLow32BitsStayApart) {
  // Two addresses whose hashes share their low 32 bits start at the same
  // slot in any index, and must still be told apart by their names. Under a
  // fixed key, two such addresses turn up among some tens of thousands (the
  // birthday problem), and are recorded.
  const TallyKey key = {{0x0123456789abcdefu, 0xfedcba9876543210u}};
  const ShortTextHash hash(key);
  std::unordered_map<uint32_t, std::string> seen;
  std::string first, second;
  for (unsigned i = 0; i < 2000000 && first.empty(); i++) {
    std::string name = "2:" + std::to_string(i / 1000) + "/" + std::to_string(i % 1000);
    auto placed = seen.emplace(hash(ShortText(name)), name);
    if (!placed.second) {
      first = placed.first->second;
      second = name;
    }
  }
  ASSERT_FALSE(first.empty()) << "no two addresses share the low 32 bits of their hashes";
  AddressTally tally(key);
  tally.record("Node (" + first + "@fidonet)");
  tally.record("Node (" + second + "@fidonet)");
  tally.record("Node (" + second + "@fidonet)");
  ASSERT_EQ(tally.entries().size(), 2u) << first << " and " << second;
  EXPECT_EQ(tally.entries()[0].name_view(), first);
  EXPECT_EQ(tally.entries()[0].calls, 1u);
  EXPECT_EQ(tally.entries()[1].name_view(), second);
  EXPECT_EQ(tally.entries()[1].calls, 2u);
}

}  // namespace
