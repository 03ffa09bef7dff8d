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
// the lines before the next such line, the first two from their marks one
// at a time and the rest in a few vector scans instead of reading them one
// by one, and gives back the last of them that holds a colon (the only kind
// of line whose date the tracker takes). Where it cannot tell which lines it
// would pass over, it leaves them to next().
#ifndef QUORVEL_LINE_READER_H
#define QUORVEL_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "input.h"
#include "phrase_scan.h"

class LineReader {
 public:
  static const size_t LINE_MAX = 256;

  // mark_lines: the lines come with their marks (see PhraseScanner::mark).
  LineReader(Input &input, const PhraseScanner &scanner, bool mark_lines = true);

  // The next line of the log into *line, valid until the reader is called
  // again, with SCAN_PADDING readable bytes behind it and, if the reader
  // marks lines, where phrases may start in it. Returns false at the end of
  // input, also when a read failed (read_failed() then says so).
  bool next(MarkedText *line);

  // Passes over the lines that follow, up to the next one that may hold a
  // phrase of wanted (a set within EVERY_LINE_PHRASES; for any other set
  // nothing is passed over), and with until_dated also up to the next one
  // that holds a colon. Returns the last line passed over that holds a
  // colon (empty if none), valid until the reader is called again.
  std::string_view skip_lines_without(PhraseSet wanted, bool until_dated = false);

  bool read_failed() const { return failed_; }

 private:
  static const size_t BLOCK_SIZE = 1 << 16;
  static const int END = -1;                 // from character_at: the end of input
  static const size_t LINES_ONE_BY_ONE = 2;  // passed over before a skip goes on in bulk

  bool fill();
  void shift_marks(size_t by);
  int character_at(size_t *p) const;
  bool next_by_characters(MarkedText *line);
  void give(size_t start, size_t len, MarkedText *line) const;
  std::string_view text_of(size_t start, size_t len) const;
  size_t line_feed_after(size_t from, size_t to) const;
  size_t whole_line_end() const;
  size_t end_of_line_here() const;
  size_t line_length(size_t start, size_t lf) const;
  bool holds_colon(size_t from, size_t to) const;
  size_t line_start_before(size_t from, size_t at) const;
  size_t first_phrase_line(size_t from, size_t to, PhraseSet wanted) const;
  bool last_dated_line(size_t from, size_t to, std::string_view *dated) const;
  std::string_view keep(std::string_view dated);
  bool at_piece() const;
  bool pass_few_lines(bool until_dated, std::string_view *dated);
  void pass_piece();
  bool skip_piece(PhraseSet wanted, bool until_dated, std::string_view *dated);

  Input &input_;
  const PhraseScanner &scanner_;
  bool mark_lines_;
  // The log's bytes [pos_, end_), then the scan padding, from the start of
  // a cache line, so that the block's 64-byte stretches each fill one.
  static const size_t CACHE_LINE = 64;
  std::unique_ptr<char[]> storage_;
  char *buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool has_zero_ = false;   // a zero byte among the buffered bytes
  size_t plain_until_ = 0;  // the lines before this offset are read by next()
  // The line end found for the line at found_start_ by a skip that stopped
  // before it, for next() to take (none while found_start_ is NO_LINE).
  static const size_t NO_LINE = static_cast<size_t>(-1);
  size_t found_start_ = NO_LINE;
  size_t found_end_ = 0;
  char kept_[LINE_MAX];  // a dated line passed over before a refill
  // Where the buffered bytes hold a line feed, a colon, and may start a
  // phrase of EVERY_LINE_PHRASES, a bit per byte (see PhraseScanner::mark),
  // so that line ends, dated lines and the lines that may matter are found
  // without looking at the bytes again.
  static const size_t MARK_WORDS = BLOCK_SIZE / 64 + 2;
  std::unique_ptr<uint64_t[]> line_feeds_;
  std::unique_ptr<uint64_t[]> colons_;
  std::unique_ptr<uint64_t[]> every_line_starts_;
  std::unique_ptr<uint64_t[]> phrase_starts_;
};

#endif
