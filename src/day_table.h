// The figures per day: one row per date the date capture takes, in the
// order in which each is first taken, with the counters of the totals line
// (calls in and out, to the BBS, nulls, file requests, bytes sent and
// received) and the number of session lines. Every count goes to the row of
// the date the capture holds when it is made; counts made before the first
// date is taken go to a row whose date is empty, which is shown only if
// something counted on it or the capture took an empty date.
//
// The row of the current date is looked up once, when the capture takes a
// date other than the one it holds, so that a count is one addition.
#ifndef QUORVEL_DAY_TABLE_H
#define QUORVEL_DAY_TABLE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <utility>

#include "address_tally.h"
#include "keyed_index.h"
#include "table_date.h"

// 56 bytes, so that 100,000 dates take about 5.5 MiB.
struct DayRow {
  uint64_t bytes_sent;  // both wrap modulo 2^64, as the totals do
  uint64_t bytes_received;
  uint32_t calls_in;
  uint32_t calls_out;
  uint32_t to_bbs;
  uint32_t nulls;
  uint32_t freqs;
  uint32_t sessions;  // session lines
  TableDate date_text;

  std::string_view date() const { return date_text.view(); }
};

static_assert(sizeof(DayRow) <= 56, "a row of the day table grew");

class DayTable {
 public:
  using const_iterator = std::deque<DayRow>::const_iterator;

  // The index's key is drawn from the standard library's random source.
  DayTable();
  // The index's key is the one given.
  explicit DayTable(const HashKey &key);
  // The current row is held by its address.
  DayTable(const DayTable &) = delete;
  DayTable &operator=(const DayTable &) = delete;

  // The date capture holds date (its first six characters count): later
  // counts go to its row, added if the date is new. Asked for every dated
  // line: the test is in line, the change of date out of line.
  void take_date(std::string_view date) {
    if (!today_->date_text.is_first_of(date))
      change_date(date);
  }

  // The counts, on the current date.
  void count_call_in() { today_->calls_in++; }
  void count_call_out() { today_->calls_out++; }
  void count_to_bbs() { today_->to_bbs++; }
  void count_null() { today_->nulls++; }
  void count_freq() { today_->freqs++; }
  void count_session() { today_->sessions++; }
  void add_bytes(uint64_t sent, uint64_t received) {
    today_->bytes_sent += sent;
    today_->bytes_received += received;
  }

  // The rows, in order of first taking, the undated one first where it is
  // shown.
  const_iterator begin() const { return rows_.begin() + (shows_undated() ? 0 : 1); }
  const_iterator end() const { return rows_.end(); }
  size_t size() const { return rows_.size() - (shows_undated() ? 0 : 1); }

 private:
  friend struct TableProbes;

  explicit DayTable(WordIndex<DayRow> index);
  void change_date(std::string_view date);
  bool shows_undated() const;

  // rows_[0] is the undated row, its date UNTAKEN until the capture takes an
  // empty date; in chunks: no large copy as it grows, and a row keeps the
  // address that the index holds.
  std::deque<DayRow> rows_;
  DayRow *today_;
  WordIndex<DayRow> index_;
};

#endif
