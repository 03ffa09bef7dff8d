// Where the report goes: a buffer in front of a destination (standard output
// at the platform edge, a string in the tests) that keeps the first failed
// write, so that the program can stop and refuse to report success. Text
// that comes from the log is written terminal-safe.
#ifndef QUORVEL_OUTPUT_H
#define QUORVEL_OUTPUT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// How log text is made terminal-safe: byte by byte through a table, or
// sixteen bytes at a time with vector instructions (SSE2 on x86-64, NEON on
// 64-bit ARM).
enum class CopyEngine { SCALAR, VECTOR };

// The vector engine where this build has it, else the scalar one.
CopyEngine fastest_copy_engine();

// How a destination takes a name from the command line: as bytes in the
// buffer like any other text, or written apart by write_name() once what
// is buffered has gone out (a console that shows names in wide characters).
enum class Names { AS_TEXT, APART };

class Output {
 public:
  // line_buffered: every finished report line is written at once, as a
  // terminal wants it; otherwise the report goes out in blocks of 128 KiB.
  explicit Output(bool line_buffered = false, CopyEngine copy = fastest_copy_engine(),
                  Names names = Names::AS_TEXT);
  virtual ~Output() = default;
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // The program's own texts, written as they stand. Short ones, which fit
  // in the buffer, are copied in place without a call.
  void put(std::string_view text) {
    if (text.size() <= BUFFER_SIZE - len_ && !text.empty()) {
      memcpy(buf_.get() + len_, text.data(), text.size());
      len_ += text.size();
      return;
    }
    put_past_buffer(text);
  }
  // Room for n more bytes (at most BUFFER_SIZE) at the end of the buffer,
  // what is buffered written out first where less is left, for a writer
  // that gathers a piece of the report in place and adds it by wrote().
  char *room(size_t n) {
    if (BUFFER_SIZE - len_ < n)
      flush();
    return buf_.get() + len_;
  }
  size_t room_left() const { return BUFFER_SIZE - len_; }
  // The next n bytes of the room are written: they are the report's.
  void wrote(size_t n) { len_ += n; }
  // Text from the log, and so possibly from a remote system: every byte
  // below 0x20 other than TAB, and 0x7F, is shown as "?" so that it cannot
  // drive the user's terminal. Bytes 0x80 and above pass unchanged.
  void put_log_text(std::string_view text);
  // A name from the command line (a path), as the destination shows it as
  // it was typed.
  void put_name(std::string_view name);
  // A report line is complete: on a terminal it is written now.
  void end_line();
  // Writes out what is buffered. Returns false if any write so far failed.
  bool flush();

  bool failed() const { return error_ != 0; }
  // The errno value of the first failed write, 0 while all went well.
  int error() const { return error_; }

  // Each write sweeps its block through the processor's cache, pushing out
  // the pass's tables and log text: blocks this large do so seldom.
  static const size_t BUFFER_SIZE = 1 << 17;

 protected:
  // Writes all of data: returns 0, or the errno value of the failure.
  virtual int write(const char *data, size_t len) = 0;
  // Writes a name apart, for a destination made with Names::APART; by
  // default its bytes as they are.
  virtual int write_name(std::string_view name) { return write(name.data(), name.size()); }

 private:
  void write_out(const char *data, size_t len);
  void put_past_buffer(std::string_view text);

  std::unique_ptr<char[]> buf_;
  size_t len_ = 0;
  int error_ = 0;
  bool line_buffered_;
  CopyEngine copy_;
  Names names_;
};

// A report collected in a string.
class StringOutput : public Output {
 public:
  explicit StringOutput(CopyEngine copy = fastest_copy_engine()) : Output(false, copy) {}
  // Everything written so far, after a flush.
  const std::string &text() {
    flush();
    return text_;
  }

 protected:
  int write(const char *data, size_t len) override {
    text_.append(data, len);
    return 0;
  }

 private:
  std::string text_;
};

#endif
