#include "pid_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "testing/pid_table_probes.h"

namespace {

const HashKey KEY = {{0x0706050403020100u, 0x0f0e0d0c0b0a0908u}};

// Adds pid and says whether a PID was forgotten for it.
bool add(PidTable &table, uint64_t pid) {
  bool reused = false;
  PidTableProbes::add(table, pid, &reused);
  return reused;
}

TEST(PidTable, FindsWhatItRemembersAndNothingElse) {
  PidTable table(KEY);
  EXPECT_EQ(table.use(7), PidTable::NONE);
  bool reused = true;
  const uint32_t seven = PidTableProbes::add(table, 7, &reused);
  EXPECT_FALSE(reused);
  const uint32_t eight = PidTableProbes::add(table, 8, &reused);
  EXPECT_NE(seven, eight);
  EXPECT_EQ(table.use(7), seven);
  EXPECT_EQ(table.use(8), eight);
  EXPECT_EQ(table.use(9), PidTable::NONE);
  EXPECT_EQ(table.size(), 2u);
  table.forget(seven);
  EXPECT_EQ(table.use(7), PidTable::NONE);
  EXPECT_EQ(table.use(8), eight);
  EXPECT_EQ(table.size(), 1u);
  // The forgotten slot goes to the next PID.
  EXPECT_EQ(PidTableProbes::add(table, 9, &reused), seven);
  EXPECT_FALSE(reused);
}

// A full table forgets the PID whose last use came longest ago, not the one
// added first.
TEST(PidTable, AFullTableForgetsTheLeastRecentlyUsed) {
  PidTable table(KEY);
  for (uint64_t pid = 0; pid < PidTable::CAPACITY; pid++)
    EXPECT_FALSE(add(table, pid));
  EXPECT_EQ(table.size(), PidTable::CAPACITY);
  const uint32_t slot_of_1 = table.use(1);
  ASSERT_NE(table.use(0), PidTable::NONE);  // 0 is now the newest, 1 the next, 2 the oldest
  ASSERT_NE(table.use(1), PidTable::NONE);
  bool reused = false;
  const uint32_t slot = PidTableProbes::add(table, 100000, &reused);
  EXPECT_TRUE(reused);
  EXPECT_EQ(table.use(2), PidTable::NONE);
  EXPECT_NE(table.use(0), PidTable::NONE);
  EXPECT_EQ(table.use(1), slot_of_1);
  EXPECT_EQ(table.use(100000), slot);
  EXPECT_EQ(table.size(), PidTable::CAPACITY);
  // Then 3, the oldest now, and so on in the order of their adding.
  EXPECT_TRUE(add(table, 100001));
  EXPECT_EQ(table.use(3), PidTable::NONE);
  EXPECT_NE(table.use(4), PidTable::NONE);
}

// Which PIDs a full table forgets after uses, forgets and adds that test
// the order of use: PIDs long unused against ones just used, uses many
// times more than the PIDs (so that the order is kept across its moves),
// a slot freed and given to a new PID, and the newest PID forgotten.
TEST(PidTable, TheOrderOfUseDecidesWhichIsForgotten) {
  const uint64_t FRESH = 1000000;      // the PIDs added after the steps
  const uint64_t NO_PID = UINT64_MAX;  // an add into a free slot forgets none
  const uint64_t LAST = PidTable::CAPACITY - 1;
  struct Step {
    enum { USE, FORGET, ADD } kind;
    uint64_t pid;
    uint64_t other = NO_PID;  // USE: used in turn with pid...
    int times = 1;            // ...this many times each
  };
  const auto range = [](uint64_t first, uint64_t last) {
    std::vector<uint64_t> pids;
    for (uint64_t pid = first; pid <= last; pid++)
      pids.push_back(pid);
    return pids;
  };
  const auto then = [](std::vector<uint64_t> a, const std::vector<uint64_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct OrderCase {
    const char *name;
    std::vector<Step> steps;          // after PIDs 0 to LAST are added in turn
    std::vector<uint64_t> forgotten;  // by the adds of FRESH, FRESH + 1, ...
  };
  const int MANY = 20 * PidTable::CAPACITY;
  const OrderCase cases[] = {
      {"none used: in the order of their adding", {}, range(0, 5)},
      {"the oldest used once is forgotten last", {{Step::USE, 0}}, then(range(1, LAST), {0})},
      {"two used in turn many times, the rest never",
       {{Step::USE, 7, 3, MANY}},
       then(then(range(0, 2), range(4, 6)), then(range(8, LAST), {7, 3}))},
      {"one used many times, then the oldest once",
       {{Step::USE, 5, NO_PID, MANY}, {Step::USE, 0}},
       then(then(range(1, 4), range(6, LAST)), {5, 0})},
      {"every PID used again in reverse, many rounds",
       [&] {
         std::vector<Step> steps;
         for (int round = 0; round < 6; round++)
           for (uint64_t pid = LAST + 1; pid-- > 0;)
             steps.push_back({Step::USE, pid});
         return steps;
       }(),
       [&] {
         std::vector<uint64_t> pids = range(0, LAST);
         return std::vector<uint64_t>(pids.rbegin(), pids.rend());
       }()},
      {"a freed slot taken by a new PID is new, whatever its old uses",
       {{Step::USE, 0, NO_PID, MANY}, {Step::FORGET, 0}, {Step::ADD, 5000}},
       then(range(1, LAST), {5000})},
      {"the newest forgotten: its slot is taken first, the one before it still found",
       {{Step::USE, 7}, {Step::USE, 9}, {Step::FORGET, 9}, {Step::USE, 7}},
       then(then({NO_PID}, range(0, 6)), then({8}, range(10, 12)))},
  };
  for (const OrderCase &c : cases) {
    SCOPED_TRACE(c.name);
    PidTable table(KEY);
    std::map<uint32_t, uint64_t> pid_of;  // by slot
    std::map<uint64_t, uint32_t> slot_of;
    const auto add_pid = [&](uint64_t pid) {
      bool reused = false;
      const uint32_t slot = PidTableProbes::add(table, pid, &reused);
      uint64_t forgotten = NO_PID;
      if (reused) {
        forgotten = pid_of.at(slot);
        slot_of.erase(forgotten);
      }
      pid_of[slot] = pid;
      slot_of[pid] = slot;
      return forgotten;
    };
    for (uint64_t pid = 0; pid <= LAST; pid++)
      ASSERT_EQ(add_pid(pid), NO_PID);
    for (const Step &step : c.steps) {
      if (step.kind == Step::FORGET) {
        table.forget(slot_of.at(step.pid));
        pid_of.erase(slot_of.at(step.pid));
        slot_of.erase(step.pid);
        ASSERT_EQ(table.use(step.pid), PidTable::NONE) << "forgotten " << step.pid;
      } else if (step.kind == Step::ADD) {
        add_pid(step.pid);
      } else {
        for (int i = 0; i < step.times; i++) {
          ASSERT_EQ(table.use(step.pid), slot_of.at(step.pid)) << "use " << i;
          if (step.other != NO_PID) {
            ASSERT_EQ(table.use(step.other), slot_of.at(step.other)) << "use " << i;
          }
        }
      }
    }
    for (size_t i = 0; i < c.forgotten.size(); i++) {
      ASSERT_EQ(add_pid(FRESH + i), c.forgotten[i]) << "add " << i;
      if (c.forgotten[i] != NO_PID) {
        ASSERT_EQ(table.use(c.forgotten[i]), PidTable::NONE) << "add " << i;
      }
    }
  }
}

// The table against a plain model of it (the PIDs by the step of their
// last use), through many random adds, uses and forgets, with PIDs from a
// small range so that they come back, runs of one PID, and PIDs that share their low bits so
// that the index holds long runs to move back when a PID is forgotten.
TEST(PidTable, AgreesWithAModelOfIt) {
  for (uint64_t stride : {1u, 8192u, 65536u}) {
    SCOPED_TRACE(stride);
    PidTable table(KEY);
    std::map<int, uint64_t> by_use;  // the step of the last use, the oldest first
    struct Known {
      uint32_t slot;
      int used;
    };
    std::map<uint64_t, Known> known;
    std::mt19937_64 random(stride);
    uint64_t pid = 0;
    for (int step = 0; step < 200000; step++) {
      // One step in four is on the PID of the step before, as the lines of
      // a session come in runs.
      if (random() % 4 != 0)
        pid = (random() % (PidTable::CAPACITY + 600)) * stride;
      const auto it = known.find(pid);
      const int action = static_cast<int>(random() % 8);
      if (it == known.end()) {
        ASSERT_EQ(table.use(pid), PidTable::NONE) << "step " << step;
        if (action == 0)
          continue;
        const bool full = by_use.size() == PidTable::CAPACITY;
        bool reused = false;
        const uint32_t slot = PidTableProbes::add(table, pid, &reused);
        ASSERT_EQ(reused, full) << "step " << step;
        if (full) {
          const uint64_t oldest = by_use.begin()->second;
          ASSERT_EQ(known[oldest].slot, slot) << "step " << step;
          known.erase(oldest);
          by_use.erase(by_use.begin());
        }
        known[pid] = Known{slot, step};
        by_use[step] = pid;
      } else if (action == 0) {
        table.forget(it->second.slot);
        by_use.erase(it->second.used);
        known.erase(it);
      } else {
        ASSERT_EQ(table.use(pid), it->second.slot) << "step " << step;
        by_use.erase(it->second.used);
        it->second.used = step;
        by_use[step] = pid;
      }
      ASSERT_EQ(table.size(), by_use.size()) << "step " << step;
    }
    // Every slot in use is a different one.
    std::set<uint32_t> distinct;
    for (const auto &k : known)
      distinct.insert(k.second.slot);
    EXPECT_EQ(distinct.size(), known.size());
    EXPECT_LT(*distinct.rbegin(), PidTable::CAPACITY);
  }
}

// A full table of PIDs of many patterns, some chosen to start at one
// position of the index under a key: under another key they stand close to
// their home positions, as with PIDs that share no pattern; under the key
// they were chosen for, they form one long run.
TEST(PidTable, ChosenPidsStayCloseToHome) {
  const HashKey OTHER_KEY = {{0x1122334455667788u, 0x99aabbccddeeff00u}};
  // PIDs 0, 1, 2, ... whose home under KEY is the home of 0.
  std::vector<uint64_t> chosen;
  {
    const PidTable table(KEY);
    const size_t home = PidTableProbes::home_of(table, 0);
    for (uint64_t pid = 0; chosen.size() < 400; pid++)
      if (PidTableProbes::home_of(table, pid) == home)
        chosen.push_back(pid);
  }
  const auto times = [](uint64_t step) {
    std::vector<uint64_t> pids;
    for (uint64_t i = 0; i < PidTable::CAPACITY; i++)
      pids.push_back(i * step);
    return pids;
  };
  struct ProbeCase {
    const char *name;
    HashKey key;
    std::vector<uint64_t> pids;
    bool close;  // whether they stand close to home
  };
  const ProbeCase cases[] = {
      {"one after another", KEY, times(1), true},
      {"every 8192nd, the same low bits", KEY, times(8192), true},
      {"every 2^32nd, nothing in the low word", KEY, times(uint64_t{1} << 32), true},
      {"ten digits, every 2^20th from 9999999999 down", KEY,
       [] {
         std::vector<uint64_t> pids;
         for (uint64_t i = 0; i < PidTable::CAPACITY; i++)
           pids.push_back(9999999999u - (i << 20));
         return pids;
       }(),
       true},
      {"chosen under the other key", OTHER_KEY, chosen, true},
      {"chosen under this key", KEY, chosen, false},
  };
  for (const ProbeCase &c : cases) {
    SCOPED_TRACE(c.name);
    PidTable table(c.key);
    for (uint64_t pid : c.pids) {
      bool reused = false;
      PidTableProbes::add(table, pid, &reused);
    }
    const PidTableProbes::Distances d = PidTableProbes::of(table);
    if (c.close) {
      EXPECT_LT(d.mean, 1.5);
      EXPECT_LT(d.most, 64u);
    } else {
      EXPECT_GT(d.mean, 100.0);
    }
  }
}

// use_or_add() finds a PID it remembers as use() does, and remembers one it
// does not as the table's add does, the least recently used forgotten in a full
// table.
TEST(PidTable, UseOrAddIsUseElseAdd) {
  PidTable table(KEY);
  PidTable model(KEY);
  std::mt19937_64 random(7);
  for (int step = 0; step < 50000; step++) {
    const uint64_t pid = random() % (PidTable::CAPACITY + 300);
    bool added = false;
    const uint32_t slot = table.use_or_add(pid, &added);
    uint32_t expected = model.use(pid);
    ASSERT_EQ(added, expected == PidTable::NONE) << "step " << step;
    if (expected == PidTable::NONE) {
      bool reused = false;
      expected = PidTableProbes::add(model, pid, &reused);
    }
    ASSERT_EQ(slot, expected) << "step " << step;
    ASSERT_EQ(table.size(), model.size()) << "step " << step;
    if (random() % 16 == 0) {
      table.forget(slot);
      model.forget(expected);
    }
  }
}

}  // namespace
