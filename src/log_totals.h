// What the closing report counts: the date range of the log, the calls in
// and out, the callers handed to the BBS, the calls that ended without a
// mail session (nulls), the file requests and the bytes moved.
#ifndef QUORVEL_LOG_TOTALS_H
#define QUORVEL_LOG_TOTALS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The direction of the call being set up.
enum class CallDirection { NONE, INCOMING, OUTGOING };

// Columns 2-7 of a dated line: six characters, fewer on a shorter line.
class LogDate {
 public:
  static const size_t MAX = 6;
  void assign(std::string_view date) {
    len_ = date.size() < MAX ? date.size() : MAX;
    if (len_ == MAX)  // nearly always: a copy of fixed size, without a call
      memcpy(chars_, date.data(), MAX);
    else if (len_ != 0)  // an empty view may have no data to copy from
      memcpy(chars_, date.data(), len_);
  }
  std::string_view view() const { return std::string_view(chars_, len_); }

 private:
  char chars_[MAX] = {};
  size_t len_ = 0;
};

struct LogTotals {
  LogDate first_date;  // of the first dated line, empty until one is read
  LogDate last_date;   // of the last dated line after the first
  uint32_t calls_in = 0;
  uint32_t calls_out = 0;
  uint32_t to_bbs = 0;
  uint32_t nulls = 0;
  uint32_t freqs = 0;
  uint64_t bytes_sent = 0;      // 64-bit sums: a busy system moves more than 4 GiB
  uint64_t bytes_received = 0;  // within one log's span
};

#endif
