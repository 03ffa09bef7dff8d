// The table per day: each count on the row of the date the capture holds,
// the undated row for counts before the first date, a row for every date
// taken, rows that add up to the totals, and one lookup per change of date
// through an index that chosen dates cannot slow.
#include "day_table.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "log_totals.h"
#include "testing/table_probes.h"

namespace {

std::string row_text(const DayRow &row) {
  char numbers[160];
  snprintf(numbers, sizeof numbers, " %u %u %u %u %u %" PRIu64 " %" PRIu64 " %u", row.calls_in,
           row.calls_out, row.to_bbs, row.nulls, row.freqs, row.bytes_sent, row.bytes_received,
           row.sessions);
  return "[" + std::string(row.date()) + "]" + numbers;
}

// A script of the table's calls, one letter each: "D<date>;" takes a date,
// "i" a call in, "o" a call out, "b" to the BBS, "n" a null, "f" a file
// request, "s" a session line, "B" bytes: 1000 sent and 1 received.
std::vector<std::string> rows_after(const std::string &script) {
  DayTable days;
  for (size_t i = 0; i < script.size(); i++) {
    switch (script[i]) {
      case 'D': {
        size_t end = script.find(';', i);
        days.take_date(std::string_view(script).substr(i + 1, end - i - 1));
        i = end;
        break;
      }
      case 'i': days.count_call_in(); break;
      case 'o': days.count_call_out(); break;
      case 'b': days.count_to_bbs(); break;
      case 'n': days.count_null(); break;
      case 'f': days.count_freq(); break;
      case 's': days.count_session(); break;
      case 'B': days.add_bytes(1000, 1); break;
      default: ADD_FAILURE() << "no such step: " << script[i];
    }
  }
  std::vector<std::string> rows;
  for (const DayRow &row : days)
    rows.push_back(row_text(row));
  EXPECT_EQ(days.size(), rows.size());
  return rows;
}

struct DayCase {
  const char *name;
  std::string script;
  std::vector<std::string> rows;
};

TEST(DayTable, CountsGoToTheDateHeld) {
  const DayCase cases[] = {
      {"nothing taken, nothing counted: no rows", "", {}},
      {"every counter on its date",
       "D31 Dec;iiobnfsBD01 Jan;oofsB",
       {"[31 Dec] 2 1 1 1 1 1000 1 1", "[01 Jan] 0 2 0 0 1 1000 1 1"}},
      {"counts before the first date go to the undated row, first",
       "isD31 Dec;o",
       {"[] 1 0 0 0 0 0 0 1", "[31 Dec] 0 1 0 0 0 0 0 0"}},
      {"bytes alone before the first date make the undated row",
       "BD31 Dec;",
       {"[] 0 0 0 0 0 1000 1 0", "[31 Dec] 0 0 0 0 0 0 0 0"}},
      {"a log that starts dated has no undated row", "D31 Dec;i", {"[31 Dec] 1 0 0 0 0 0 0 0"}},
      {"a date taken with nothing counted has its row",
       "D31 Dec;iD01 Jan;D02 Jan;o",
       {"[31 Dec] 1 0 0 0 0 0 0 0", "[01 Jan] 0 0 0 0 0 0 0 0", "[02 Jan] 0 1 0 0 0 0 0 0"}},
      {"a date taken again counts on its first row, which keeps its place",
       "D31 Dec;iD01 Jan;oD31 Dec;iD01 Jan;o",
       {"[31 Dec] 2 0 0 0 0 0 0 0", "[01 Jan] 0 2 0 0 0 0 0 0"}},
      {"a date keeps its first six characters",
       "D31 Dec 2023;iD31 Dec;iD31 Dec 2024;i",
       {"[31 Dec] 3 0 0 0 0 0 0 0"}},
      {"a shorter date is a date of its own",
       "D31 Dec;iD31 De;i",
       {"[31 Dec] 1 0 0 0 0 0 0 0", "[31 De] 1 0 0 0 0 0 0 0"}},
      {"a whole date after a shorter one that starts it is a date of its own",
       "D31 De;iD31 Dec;iD31 De;o",
       {"[31 De] 1 1 0 0 0 0 0 0", "[31 Dec] 1 0 0 0 0 0 0 0"}},
      {"short dates of one length differ by their characters",
       "D31;iD30;iD31;o",
       {"[31] 1 1 0 0 0 0 0 0", "[30] 1 0 0 0 0 0 0 0"}},
      {"whole dates that differ in their last character only",
       "D31 Dec;iD31 Dea;iD31 Dec;o",
       {"[31 Dec] 1 1 0 0 0 0 0 0", "[31 Dea] 1 0 0 0 0 0 0 0"}},
      {"an empty date taken first is the undated row, shown with nothing counted",
       "D;D31 Dec;i",
       {"[] 0 0 0 0 0 0 0 0", "[31 Dec] 1 0 0 0 0 0 0 0"}},
      {"an empty date taken later counts on the undated row",
       "iD31 Dec;oD;iD31 Dec;o",
       {"[] 2 0 0 0 0 0 0 0", "[31 Dec] 0 2 0 0 0 0 0 0"}},
      {"an empty date after dated lines brings the undated row in, first",
       "D31 Dec;oD;i",
       {"[] 1 0 0 0 0 0 0 0", "[31 Dec] 0 1 0 0 0 0 0 0"}},
  };
  for (const DayCase &c : cases)
    EXPECT_EQ(rows_after(c.script), c.rows) << c.name;
}

TEST(DayTable, BytesWrapModulo2To64) {
  DayTable days;
  days.take_date("31 Dec");
  days.add_bytes(UINT64_MAX, 3);
  days.add_bytes(2, UINT64_MAX);
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days.begin()->bytes_sent, 1u);
  EXPECT_EQ(days.begin()->bytes_received, 2u);
}

// A log of junk dates: 100,000 distinct dates, revisited at random, with
// counts in between; the rows, in order, add up to totals counted beside
// them, and each date has one row.
TEST(DayTable, ManyDatesAddUpToTheTotals) {
  const uint32_t DATES = 100000;
  auto date_of = [](uint32_t i) {
    std::string d = "D" + std::to_string(i);
    return d.substr(0, 6);
  };
  DayTable days;
  LogTotals totals;
  uint32_t sessions = 0;
  std::mt19937 random(7);
  for (uint32_t step = 0; step < 4 * DATES; step++) {
    uint32_t date = step < DATES ? step : random() % DATES;
    days.take_date(date_of(date));
    switch (random() % 4) {
      case 0:
        days.count_call_in();
        totals.calls_in++;
        break;
      case 1:
        days.count_null();
        totals.nulls++;
        break;
      case 2:
        days.count_session();
        sessions++;
        break;
      default:
        days.add_bytes(step, 3 * step);
        totals.bytes_sent += step;
        totals.bytes_received += 3 * uint64_t{step};
    }
  }
  ASSERT_EQ(days.size(), DATES);
  LogTotals sum;
  uint32_t sum_sessions = 0;
  uint32_t i = 0;
  for (const DayRow &row : days) {
    ASSERT_EQ(row.date(), date_of(i)) << "row " << i;
    sum.calls_in += row.calls_in;
    sum.nulls += row.nulls;
    sum.bytes_sent += row.bytes_sent;
    sum.bytes_received += row.bytes_received;
    sum_sessions += row.sessions;
    EXPECT_EQ(row.calls_out + row.to_bbs + row.freqs, 0u) << "row " << i;
    i++;
  }
  EXPECT_EQ(sum.calls_in, totals.calls_in);
  EXPECT_EQ(sum.nulls, totals.nulls);
  EXPECT_EQ(sum.bytes_sent, totals.bytes_sent);
  EXPECT_EQ(sum.bytes_received, totals.bytes_received);
  EXPECT_EQ(sum_sessions, sessions);
}

// The index of the day rows keys a date by its word: the same word for the
// same date, another for every other date, and the word read by two loads
// of a whole date the one its bytes make.
TEST(DayTable, EachDateHasAWordOfItsOwn) {
  const struct {
    const char *name;
    std::string a, b;
    bool same;
  } cases[] = {
      {"the same whole date", "31 Dec", "31 Dec", true},
      {"the same short date", "31 D", "31 D", true},
      {"dates that differ in their last byte", "31 Dec", "31 Dea", false},
      {"dates that differ in their first byte", "31 Dec", "01 Dec", false},
      {"dates that differ in a byte's top bit", "31 De\xe3", "31 Dec", false},
      {"a date and its first five bytes", "31 Dec", "31 De", false},
      {"the empty date and a zero byte", "", std::string(1, '\0'), false},
      {"a date and the date with a zero byte after it", "31 De", std::string("31 De\0", 6), false},
      {"a date of zero bytes and a shorter one", std::string(6, '\0'), std::string(5, '\0'), false},
      {"bytes of 0xFF", "\xff\xff\xff\xff\xff\xff", "\xff\xff\xff\xff\xff\xfe", false},
      {"junk of a later piece", "3.0@tu", "254/2 ", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(date_word(c.a), date_word_by_bytes(c.a)) << c.name;
    EXPECT_EQ(date_word(c.b), date_word_by_bytes(c.b)) << c.name;
    EXPECT_EQ(date_word(c.a) == date_word(c.b), c.same) << c.name;
  }
}

// The date capture gives the table the date of every dated line: the
// index is asked only when the date changes.
TEST(DayTable, TheSameDateAgainTakesNoLookup) {
  DayTable days;
  days.take_date("31 Dec");
  const uint64_t after_first = TableProbes::of(days);
  EXPECT_GT(after_first, 0u);
  for (int i = 0; i < 1000; i++) {
    days.take_date("31 Dec");
    days.take_date("31 Dec and the rest of a longer line");
    days.count_session();
  }
  EXPECT_EQ(TableProbes::of(days), after_first);
  days.take_date("01 Jan");
  EXPECT_GT(TableProbes::of(days), after_first);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days.begin()->sessions, 1000u);
}

// Dates whose hashes agree in their low ten bits under one key walk a long
// run of slots in a table keyed with it, and spread under any other key.
TEST(DayTable, ChosenDatesDoNotCollideUnderItsOwnKey) {
  const size_t N = 400;  // fewer than half of the first index's 1024 slots
  const HashKey chosen = {{0x0123456789abcdefu, 0xfedcba9876543210u}};
  const std::vector<std::string> dates =
      TableProbes::colliding<WordIndex<DayRow>>(chosen, N, 10, [](uint64_t i) {
        char date[8];
        snprintf(date, sizeof date, "%06" PRIu64, i % 1000000);
        return std::string(date);
      });
  auto probes_under = [&](DayTable &days) {
    for (const std::string &date : dates) {
      days.take_date(date);
      days.count_session();
    }
    EXPECT_EQ(days.size(), N);
    return TableProbes::of(days);
  };
  DayTable keyed_as_chosen(chosen);
  EXPECT_GE(probes_under(keyed_as_chosen), N * N / 4) << "the dates do not collide";
  DayTable other_key(HashKey{{1, 2}});
  EXPECT_LE(probes_under(other_key), 4 * N);
  DayTable drawn_key;
  EXPECT_LE(probes_under(drawn_key), 4 * N);
}

}  // namespace
