// Reading the log into lines.
//
// The log is read as a text file: a carriage return directly before a line
// feed is dropped, any other one is a character, and a Ctrl-Z (0x1A) that is
// the very last byte of the file ends the input. A line ends at a line feed,
// which is not part of it, or when it holds 256 characters: the character
// read after those 256 (a line feed or any other) is dropped, and the next
// line starts after it. Characters after the last line end are discarded
// unless they fill a line of 256. A zero byte ends the line's text for every
// later step. A byte 0xFF is an ordinary character.
//
// next() is that rule. Beside it, skip_lines_without() is the fast path of
// a pass that only wants the lines holding certain phrases: it passes over
// the lines before the next such line in a few vector scans instead of
// reading them one by one, and gives back the last of them that holds a
// colon (the only kind of line whose date the tracker takes). Where it
// cannot tell which lines it would pass over, it leaves them to next().
#ifndef QUORVEL_LINE_READER_H
#define QUORVEL_LINE_READER_H

#include <cstddef>
#include <memory>
#include <string_view>

#include "input.h"
#include "phrase_scan.h"

class LineReader {
 public:
  static const size_t LINE_MAX = 256;

  LineReader(Input &input, const PhraseScanner &scanner);

  // The next line of the log into *line, valid until the reader is called
  // again, with SCAN_PADDING readable bytes behind it. Returns false at the
  // end of input, also when a read failed (read_failed() then says so).
  bool next(std::string_view *line);

  // Passes over the lines that follow, up to the next one that may hold a
  // phrase of wanted. Returns the last line passed over that holds a colon
  // (empty if none), valid until the reader is called again.
  std::string_view skip_lines_without(PhraseSet wanted);

  bool read_failed() const { return failed_; }

 private:
  static const size_t BLOCK_SIZE = 1 << 16;
  static const int END = -1;  // from character_at: the end of input

  bool fill();
  void ensure(size_t bytes);
  int character_at(size_t *p) const;
  bool next_by_characters(std::string_view *line);
  std::string_view text_of(size_t start, size_t len) const;
  size_t complete_runs_end() const;
  bool last_dated_line(size_t from, size_t to, std::string_view *dated) const;
  std::string_view keep(std::string_view dated);

  Input &input_;
  const PhraseScanner &scanner_;
  std::unique_ptr<char[]> buf_;  // the log's bytes [pos_, end_), then the scan padding
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool has_zero_ = false;      // a zero byte among the buffered bytes
  bool at_run_start_ = true;   // pos_ follows a line feed, or is the log's start
  size_t plain_until_ = 0;     // the lines before this offset are read by next()
  char kept_[LINE_MAX];        // a dated line passed over before a refill
};

#endif
