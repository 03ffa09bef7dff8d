/*
 * Turns each change of date into a row for today_ to point at: the date's word is looked up in the
 * index, and a miss appends a row and indexes its address.
 */
#include "day_table.h"

#include <cstring>

DayTable::DayTable() : DayTable(WordIndex<DayRow>()) {}

DayTable::DayTable(const HashKey &key) : DayTable(WordIndex<DayRow>(key)) {}

DayTable::DayTable(WordIndex<DayRow> index) : index_(std::move(index)) {
  DayRow undated = {};
  // With this length even an empty first date reaches change_date(), which sets 0 and so makes the
  // row show without any counts.
  undated.date_text.len = TableDate::UNTAKEN;
  rows_.push_back(undated);
  today_ = &rows_.front();
}

// Out of line: the test of take_date() needs no stack frame of its own.
[[gnu::noinline]] void DayTable::change_date(std::string_view date) {
  // Cut before the word is made, so that "31 Dec 2023" and "31 Dec" find the same row.
  date = date.substr(0, TableDate::MAX);
  if (date.empty()) {  // the undated row is the empty date's
    rows_.front().date_text.len = 0;
    today_ = &rows_.front();
    return;
  }
  const uint64_t word = date_word(date);
  DayRow *row = index_.find(word);
  if (row == nullptr) {
    DayRow added = {};
    added.date_text.assign(date);
    rows_.push_back(added);
    row = &rows_.back();
    index_.add(word, row);
  }
  today_ = row;
}

bool DayTable::shows_undated() const {
  const DayRow &r = rows_.front();
  return r.date_text.len != TableDate::UNTAKEN || r.calls_in != 0 || r.calls_out != 0 ||
         r.to_bbs != 0 || r.nulls != 0 || r.freqs != 0 || r.sessions != 0 || r.bytes_sent != 0 ||
         r.bytes_received != 0;
}
