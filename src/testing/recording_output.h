// A destination for the report in the tests: every write and every name as
// it reached the destination, one entry each (names written apart, as a
// console takes them), and a destination that fails from a given write on.
#ifndef QUORVEL_TESTING_RECORDING_OUTPUT_H
#define QUORVEL_TESTING_RECORDING_OUTPUT_H

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"

class RecordingOutput : public Output {
 public:
  explicit RecordingOutput(bool line_buffered = false, CopyEngine copy = fastest_copy_engine(),
                           Names names = Names::APART)
      : Output(line_buffered, copy, names) {}

  std::vector<std::string> writes;  // names as "<name>"
  int fail_from = -1;               // the write (counting names) that fails first; -1: none
  int error_to_give = ENOSPC;
  int attempts = 0;  // writes and names asked for, failed ones too

  // What has reached the destination.
  std::string all() const {
    std::string text;
    for (const std::string &w : writes)
      text += w;
    return text;
  }
  // The whole report, once what is buffered has gone out too.
  std::string flushed() {
    flush();
    return all();
  }

 protected:
  int write(const char *data, size_t len) override {
    if (fails())
      return error_to_give;
    writes.emplace_back(data, len);
    return 0;
  }
  int write_name(std::string_view name) override {
    if (fails())
      return error_to_give;
    writes.push_back("<" + std::string(name) + ">");
    return 0;
  }

 private:
  bool fails() { return fail_from >= 0 && attempts++ >= fail_from; }
};

#endif
