#include "output.h"

#include <cstring>

#include "shown_copy.h"

Output::Output(bool line_buffered, CopyEngine copy, Names names)
    : buf_(new char[BUFFER_SIZE]), line_buffered_(line_buffered), copy_(copy), names_(names) {}

void Output::write_out(const char *data, size_t len) {
  if (error_ != 0 || len == 0)
    return;  // the report is already incomplete; nothing more goes out
  error_ = write(data, len);
}

bool Output::flush() {
  write_out(buf_.get(), len_);
  // Emptied even after a failed write: put_log_text() relies on the room this frees, and would
  // otherwise loop forever with n = 0.
  len_ = 0;
  return error_ == 0;
}

// Text that does not fit in what is left of the buffer, or none.
void Output::put_past_buffer(std::string_view text) {
  if (text.size() > BUFFER_SIZE - len_) {
    flush();
    if (text.size() >= BUFFER_SIZE) {
      write_out(text.data(), text.size());
      return;
    }
  }
  if (text.empty())  // an empty view may have no data at all, which memcpy must not get
    return;
  memcpy(buf_.get() + len_, text.data(), text.size());
  len_ += text.size();
}

void Output::put_log_text(std::string_view text) {
  while (!text.empty()) {
    if (len_ == BUFFER_SIZE)
      flush();
    size_t n = BUFFER_SIZE - len_ < text.size() ? BUFFER_SIZE - len_ : text.size();
    copy_shown(copy_, buf_.get() + len_, text.data(), n);
    len_ += n;
    text.remove_prefix(n);
  }
}

void Output::put_name(std::string_view name) {
  if (names_ == Names::AS_TEXT) {
    put(name);
    return;
  }
  flush();
  // write_name() bypasses write_out(), so the first error has to be protected here too.
  if (error_ == 0)
    error_ = write_name(name);
}

void Output::end_line() {
  if (line_buffered_)
    flush();
}
