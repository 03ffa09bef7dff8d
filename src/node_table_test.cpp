// The table per remote system: what each count adds to which row, the key
// as the address tally cuts it, the dates of the first and the last count,
// and an index that stays quick for many systems and for addresses chosen
// to collide.
#include "node_table.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/table_probes.h"

namespace {

// One call on the table. The calls by row go to the row the latest call by
// address returned.
struct Count {
  enum Kind { SESSION_IN, SESSION_OUT, FAILED, BYTES, FAILED_OF_ROW, FREQ_OF_ROW, BYTES_OF_ROW };
  Kind kind;
  std::string address;
  std::string date;
  uint64_t sent = 0;
  uint64_t received = 0;
};

std::string row_text(const NodeRow &row) {
  char numbers[128];
  snprintf(numbers, sizeof numbers, " %u %u %u %u %" PRIu64 " %" PRIu64 " ", row.in, row.out,
           row.failed, row.freqs, row.bytes_sent, row.bytes_received);
  return "[" + std::string(row.address()) + "]" + numbers + "[" + std::string(row.first_date()) +
         "] [" + std::string(row.last_date()) + "]";
}

// The rows after the counts, one text each: "[address] in out failed freqs
// sent received [first date] [last date]".
std::vector<std::string> rows_after(const std::vector<Count> &counts) {
  NodeTable nodes;
  NodeId latest = {0};
  for (const Count &c : counts) {
    switch (c.kind) {
      case Count::SESSION_IN:
        latest = nodes.count_session(c.address, CallDirection::INCOMING, c.date);
        break;
      case Count::SESSION_OUT:
        latest = nodes.count_session(c.address, CallDirection::OUTGOING, c.date);
        break;
      case Count::FAILED: latest = nodes.count_failed(c.address, c.date); break;
      case Count::BYTES: latest = nodes.add_bytes(c.address, c.sent, c.received, c.date); break;
      case Count::FAILED_OF_ROW: nodes.count_failed(latest, c.date); break;
      case Count::FREQ_OF_ROW: nodes.count_freq(latest, c.date); break;
      case Count::BYTES_OF_ROW: nodes.add_bytes(latest, c.sent, c.received, c.date); break;
    }
  }
  std::vector<std::string> rows;
  for (const NodeRow &row : nodes)
    rows.push_back(row_text(row));
  EXPECT_EQ(nodes.size(), rows.size());
  return rows;
}

struct NodeCase {
  const char *name;
  std::vector<Count> counts;
  std::vector<std::string> rows;
};

TEST(NodeTable, CountsGoToTheirRows) {
  const uint64_t MAX = UINT64_MAX;
  const NodeCase cases[] = {
      {"no counts, no rows", {}, {}},
      {"sessions of two systems, in the order each first counted",
       {{Count::SESSION_OUT, "2:5020/1600.7", "31 Dec"},
        {Count::SESSION_IN, "1:3634/12", "31 Dec"},
        {Count::SESSION_IN, "2:5020/1600.7", "01 Jan"},
        {Count::SESSION_IN, "1:3634/12", "01 Jan"}},
       {"[2:5020/1600.7] 1 1 0 0 0 0 [31 Dec] [01 Jan]",
        "[1:3634/12] 2 0 0 0 0 0 [31 Dec] [01 Jan]"}},
      {"the direction other than in counts out",
       {{Count::SESSION_IN, "2:1/1", "d"}},
       {"[2:1/1] 1 0 0 0 0 0 [d] [d]"}},
      {"the address up to its @ is the key",
       {{Count::SESSION_IN, "2:5020/1700@fidonet", "31 Dec"},
        {Count::SESSION_OUT, "2:5020/1700", "31 Dec"},
        {Count::FAILED, "2:5020/1700@othernet", "31 Dec"}},
       {"[2:5020/1700] 1 1 1 0 0 0 [31 Dec] [31 Dec]"}},
      {"an address of 19 characters and longer ones share the row of its first 19",
       {{Count::SESSION_IN, "1234567890123456789", "a"},
        {Count::SESSION_IN, "12345678901234567890", "b"},
        {Count::SESSION_IN, "1234567890123456789XYZ@fidonet", "c"},
        {Count::SESSION_IN, "123456789012345678", "d"}},
       {"[1234567890123456789] 3 0 0 0 0 0 [a] [c]", "[123456789012345678] 1 0 0 0 0 0 [d] [d]"}},
      {"an empty address is a key of its own",
       {{Count::SESSION_IN, "@fidonet", "a"}, {Count::SESSION_IN, "", "b"}},
       {"[] 2 0 0 0 0 0 [a] [b]"}},
      {"a zero byte ends the key, as the address table shows it",
       {{Count::SESSION_IN, std::string("2:1/1\0x", 7), "a"},
        {Count::SESSION_IN, "2:1/1", "b"},
        {Count::SESSION_IN, std::string("2:1/2\0", 6), "c"}},
       {"[2:1/1] 2 0 0 0 0 0 [a] [b]", "[2:1/2] 1 0 0 0 0 0 [c] [c]"}},
      {"a failed call makes the row of a system that never had a session",
       {{Count::FAILED, "2:5020/1700", "31 Dec"}, {Count::FAILED, "2:5020/1700", "31 Dec"}},
       {"[2:5020/1700] 0 0 2 0 0 0 [31 Dec] [31 Dec]"}},
      {"the counts by row go to the row returned, and move its last date only",
       {{Count::SESSION_OUT, "2:1/1", "31 Dec"},
        {Count::SESSION_IN, "2:2/2", "31 Dec"},
        {Count::FREQ_OF_ROW, "", "01 Jan"},
        {Count::BYTES_OF_ROW, "", "02 Jan", 100, 200},
        {Count::FAILED_OF_ROW, "", "03 Jan"},
        {Count::FREQ_OF_ROW, "", "04 Jan"}},
       {"[2:1/1] 0 1 0 0 0 0 [31 Dec] [31 Dec]", "[2:2/2] 1 0 1 2 100 200 [31 Dec] [04 Jan]"}},
      {"bytes by address, to a new system and to one counted before",
       {{Count::BYTES, "2:1/1", "a", 5, 6},
        {Count::SESSION_IN, "2:2/2", "a"},
        {Count::BYTES, "2:1/1@fidonet", "b", 1, 2}},
       {"[2:1/1] 0 0 0 0 6 8 [a] [b]", "[2:2/2] 1 0 0 0 0 0 [a] [a]"}},
      {"bytes wrap modulo 2^64, each way on its own",
       {{Count::SESSION_IN, "2:1/1", "a"},
        {Count::BYTES_OF_ROW, "", "a", MAX, 1},
        {Count::BYTES_OF_ROW, "", "a", 2, MAX}},
       {"[2:1/1] 1 0 0 0 1 0 [a] [a]"}},
      {"counts before any date have an empty first date",
       {{Count::SESSION_IN, "2:1/1", ""}, {Count::FREQ_OF_ROW, "", "31 Dec"}},
       {"[2:1/1] 1 0 0 1 0 0 [] [31 Dec]"}},
      {"a later count on an empty date empties the last date",
       {{Count::SESSION_IN, "2:1/1", "31 Dec"}, {Count::FREQ_OF_ROW, "", ""}},
       {"[2:1/1] 1 0 0 1 0 0 [31 Dec] []"}},
      {"dates keep their first six characters",
       {{Count::SESSION_IN, "2:1/1", "31 Dec 2023"}, {Count::FREQ_OF_ROW, "", "1 Jan"}},
       {"[2:1/1] 1 0 0 1 0 0 [31 Dec] [1 Jan]"}},
      {"a whole last date by row replaces a shorter one, and the other way",
       {{Count::SESSION_IN, "2:1/1", "1 Jan"},
        {Count::FREQ_OF_ROW, "", "02 Jan"},
        {Count::SESSION_IN, "2:1/2", "31 Dec"},
        {Count::FREQ_OF_ROW, "", "1 Jan"}},
       {"[2:1/1] 1 0 0 1 0 0 [1 Jan] [02 Jan]", "[2:1/2] 1 0 0 1 0 0 [31 Dec] [1 Jan]"}},
  };
  for (const NodeCase &c : cases)
    EXPECT_EQ(rows_after(c.counts), c.rows) << c.name;
}

// A hub's table: each of 100,000 systems gets one row, in order, and is
// found again by a second round of sessions, each lookup a few slots.
TEST(NodeTable, ManySystems) {
  const uint32_t SYSTEMS = 100000;
  NodeTable nodes;
  std::vector<NodeId> ids;
  for (uint32_t i = 0; i < SYSTEMS; i++)
    ids.push_back(nodes.count_session("2:" + std::to_string(i) + "/1@fidonet",
                                      CallDirection::INCOMING, "31 Dec"));
  for (uint32_t i = 0; i < SYSTEMS; i++) {
    NodeId again =
        nodes.count_session("2:" + std::to_string(i) + "/1", CallDirection::OUTGOING, "01 Jan");
    ASSERT_EQ(again.row, ids[i].row) << "system " << i;
    ASSERT_EQ(again.row, i) << "system " << i;
  }
  ASSERT_EQ(nodes.size(), SYSTEMS);
  uint32_t i = 0;
  for (const NodeRow &row : nodes) {
    ASSERT_EQ(row.address(), "2:" + std::to_string(i) + "/1") << "row " << i;
    ASSERT_EQ(row.in, 1u) << "row " << i;
    ASSERT_EQ(row.out, 1u) << "row " << i;
    ASSERT_EQ(row.last_date(), "01 Jan") << "row " << i;
    i++;
  }
  EXPECT_LT(TableProbes::of(nodes), 4u * 2 * SYSTEMS);
}

// Addresses whose hashes agree in their low ten bits under one key all
// start at the same slot of a table keyed with it, and walk the run of the
// ones before them; under any other key they spread.
TEST(NodeTable, ChosenAddressesDoNotCollideUnderItsOwnKey) {
  const size_t N = 400;  // fewer than half of the first index's 1024 slots
  const HashKey chosen = {{0x0123456789abcdefu, 0xfedcba9876543210u}};
  const std::vector<std::string> keys = TableProbes::colliding(
      chosen, N, 10, [](uint64_t i) { return "2:5020/" + std::to_string(i); });

  auto probes_under = [&](NodeTable &nodes) {
    for (const std::string &key : keys)
      nodes.count_session(key + "@fidonet", CallDirection::INCOMING, "31 Dec");
    EXPECT_EQ(nodes.size(), N);
    return TableProbes::of(nodes);
  };
  NodeTable keyed_as_chosen(chosen);
  EXPECT_GE(probes_under(keyed_as_chosen), N * N / 4) << "the addresses do not collide";
  NodeTable other_key(HashKey{{1, 2}});
  EXPECT_LE(probes_under(other_key), 4 * N);
  NodeTable drawn_key;
  EXPECT_LE(probes_under(drawn_key), 4 * N);
}

}  // namespace
