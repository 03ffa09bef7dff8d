/*
 * Copies a borrowed view of bytes out piece by piece, with pos_ carrying the place from one read
 * to the next.
 */
#include "input.h"

#include <cstring>

MemoryInput::MemoryInput(std::string_view bytes, size_t max_read, size_t fail_at)
    : bytes_(bytes), max_read_(max_read), fail_at_(fail_at) {}

long MemoryInput::read(char *dst, size_t cap) {
  if (pos_ >= fail_at_)
    return -1;
  size_t n = bytes_.size() - pos_;
  if (n > cap)
    n = cap;
  if (max_read_ != 0 && n > max_read_)
    n = max_read_;
  // The first check leaves pos_ below fail_at_, so this cannot wrap: at 4 with fail_at_ 5, one
  // byte is given before the failure.
  if (fail_at_ != NEVER && n > fail_at_ - pos_)
    n = fail_at_ - pos_;
  memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}
