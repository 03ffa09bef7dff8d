#include "day_table.h"

#include <cstring>

DayTable::DayTable() : DayTable(KeyedIndex()) {}

DayTable::DayTable(const HashKey &key) : DayTable(KeyedIndex(key)) {}

DayTable::DayTable(KeyedIndex index) : index_(std::move(index)) {
  DayRow undated = {};
  undated.date_text.len = TableDate::UNTAKEN;
  rows_.push_back(undated);
  today_ = &rows_.front();
  left_ = today_;
}

// Out of line: the pass without a day table keeps only the call, which it
// never makes, in its code.
void DayTable::take_date(std::string_view date) {
  if (!today_->date_text.is_first_of(date))
    change_date(date);
}

// A log may go back and forth between two dates (a long line's later
// pieces hold junk where a date stands), so the row left last is tried
// before the index.
void DayTable::change_date(std::string_view date) {
  if (date.size() > TableDate::MAX)
    date = std::string_view(date.data(), TableDate::MAX);
  DayRow *const left = today_;
  if (left_->date_text.is_first_of(date))
    today_ = left_;
  else
    today_ = &row_of(date);
  left_ = left;
}

DayRow &DayTable::row_of(std::string_view date) {
  if (date.empty()) {  // the undated row is the empty date's
    rows_.front().date_text.len = 0;
    return rows_.front();
  }
  const uint32_t rows = static_cast<uint32_t>(rows_.size());
  DayRow *found = nullptr;
  const uint32_t n = index_.find_or_add(ShortText(date), rows, [this, date, &found](uint32_t i) {
    found = &rows_[i];
    return found->date_text.is_first_of(date);
  });
  if (n != rows)
    return *found;
  DayRow added = {};
  added.date_text.assign(date);
  rows_.push_back(added);
  return rows_.back();
}

bool DayTable::shows_undated() const {
  const DayRow &r = rows_.front();
  return r.date_text.len != TableDate::UNTAKEN || r.calls_in != 0 || r.calls_out != 0 ||
         r.to_bbs != 0 || r.nulls != 0 || r.freqs != 0 || r.sessions != 0 || r.bytes_sent != 0 ||
         r.bytes_received != 0;
}
