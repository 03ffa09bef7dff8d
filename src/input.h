// Where the log's bytes come from: a file opened by the platform edge, or
// bytes in memory for the tests, handed out as a pipe would hand them.
#ifndef QUORVEL_INPUT_H
#define QUORVEL_INPUT_H

#include <cstddef>
#include <string_view>

class Input {
 public:
  virtual ~Input() = default;
  // Reads up to cap bytes into dst: how many, 0 at the end of input, or -1
  // when the read failed.
  virtual long read(char *dst, size_t cap) = 0;
  // Whether a read may wait for bytes that are still to be written (a pipe,
  // a FIFO, a terminal, a socket), rather than give what a file holds.
  virtual bool may_wait() const { return false; }
};

// Bytes in memory, at most max_read of them per read (0: as many as asked);
// the first read at or after fail_at (if set) fails, as a failing disk would.
class MemoryInput : public Input {
 public:
  explicit MemoryInput(std::string_view bytes, size_t max_read = 0, size_t fail_at = NEVER);
  long read(char *dst, size_t cap) override;

  static const size_t NEVER = static_cast<size_t>(-1);

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  size_t max_read_;
  size_t fail_at_;
};

#endif
