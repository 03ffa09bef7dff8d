// Reading the log into lines.
//
// The log is read as a text file: a carriage return directly before a line
// feed is dropped, any other one is a character, and a Ctrl-Z (0x1A) that is
// the very last byte of the file ends the input. A line ends at a line feed,
// which is not part of it, or when it holds LONGEST_LINE characters: the
// character read after those (a line feed or any other) is dropped, and the
// next line, a later piece of the same run unless that character was the
// line feed, starts after it. Characters after the last line end are
// discarded unless they fill a line. A zero byte ends the line's text for
// every later step. A byte 0xFF is an ordinary character. A run whose first
// piece the reader's FirstPieceOnly rule picks is read as that piece alone.
//
// The reader applies that rule character by character only near the end of
// what it has buffered; elsewhere it finds the same lines from the marks it
// makes of each block (line feeds, colons, where phrases may start), with
// each part of the rule written once below and used by both ways.
#ifndef QUORVEL_LINE_READER_H
#define QUORVEL_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "input.h"
#include "log_line.h"
#include "phrase_scan.h"

// A line as the reader gives it: its text with the marks of where phrases
// may start, and whether it is a later piece of a run of more than
// LONGEST_LINE characters (a line that starts a run is not).
struct LogLine {
  MarkedText marked;
  bool later_piece = false;
};

class LineReader {
 public:
  // A run that first_piece_only picks (if given) is read as its first
  // piece alone.
  LineReader(Input &input, const PhraseScanner &scanner, FirstPieceOnly first_piece_only = nullptr);

  // The next line of the log into *line, valid until the reader is called
  // again, with SCAN_PADDING readable bytes behind it. Returns false at the
  // end of input, also when a read failed (read_failed() then says so).
  bool next(LogLine *line) { return next_near_line_feed(line) || next_by_marks(line); }

  // What a skip passed over: the last line that holds a colon (empty if
  // none), valid until the reader is called again; and whether that line is
  // one that until stops at, passed over as it holds no phrase: the caller
  // takes its date, then skips again.
  struct Skipped {
    std::string_view dated;
    bool after_stopping_date = false;
  };

  // Passes over the lines that follow, up to the next one that may hold a
  // phrase of wanted (a set within ANY_LINE_PHRASES; for any other set
  // nothing is passed over), and also up to the next dated line that
  // until stops at: where the marks say that line holds no phrase, up to
  // and including it.
  Skipped skip_lines_without(PhraseSet wanted, DatedStop until = {});

  bool read_failed() const { return failed_; }

 private:
  // A line found from the marks: its bytes start at start and hold chars
  // characters; piece: it ends by its length, not at a line feed; the
  // next line starts at next.
  struct Span {
    size_t start = NO_LINE;
    size_t chars = 0;
    size_t next = 0;
    bool piece = false;
  };
  // Whether the marks tell the line at a place, or the character by
  // character rule has to read on from there (the bytes that decide the
  // line have not all been read, or the input ends in them).
  enum class Found { LINE, SWITCH_TO_PLAIN };
  // How a step of the skip ended.
  enum class Skip {
    GO_ON,            // it passed over what it could; the next step goes on from pos_
    STOPPED,          // at a line that next() is to give, or at the end of input
    AFTER_DATE,       // after a line that holds no phrase and that until stops at
    ONE_BY_ONE,       // at a line the next step passes over by the rule for one line
    SWITCH_TO_PLAIN,  // the marks cannot tell the lines before plain_until_: next() reads them
  };

  static const size_t NO_LINE = static_cast<size_t>(-1);
  static const size_t BLOCK_SIZE = 1 << 16;
  static const int END = -1;                 // from character_at: the end of input
  static const size_t LINES_ONE_BY_ONE = 1;  // passed over before a skip goes on in bulk

  // The buffer and its marks.
  bool fill();
  void shift_marks(size_t by);

  // The reading rules, each once.
  // Whether buf_[p] is a CR directly before a line feed: the pair is one
  // line feed.
  bool is_crlf(size_t p) const { return buf_[p] == '\r' && p + 1 < end_ && buf_[p + 1] == '\n'; }
  size_t after_character(size_t p) const;
  int character_at(size_t *p) const;
  // The characters of a line from start to the line feed at lf.
  size_t chars_before(size_t start, size_t lf) const {
    return lf > start && is_crlf(lf - 1) ? lf - 1 - start : lf - start;
  }
  std::string_view text_of(size_t start, size_t chars) const;
  // Whether the line at start is a later piece of its run: a run starts
  // after a line feed.
  bool later_piece(size_t start) const {
    return start == 0 ? !run_starts_at_0_ : buf_[start - 1] != '\n';
  }
  bool is_read(const Span &span, bool later);
  Found line_at(size_t start, Span *span) const;
  bool next_by_marks(LogLine *line);
  bool next_by_characters(LogLine *line);
  void give(size_t start, size_t chars, bool later, LogLine *line) const;

  // next()'s common case, inlined where it is called: a line at pos_ that
  // starts a run and ends at a buffered line feed among the 128 bytes whose
  // marks are taken a word at a time. Every other line is left to
  // next_by_marks().
  bool next_near_line_feed(LogLine *line) {
    if (later_piece(pos_))
      return false;
    size_t lf = pos_;
    uint64_t near = marks_from(line_feeds_.get(), lf);
    if (near == 0 && lf + 64 < end_) {
      lf += 64;
      near = marks_from(line_feeds_.get(), lf);
    }
    if (near == 0)
      return false;
    lf += static_cast<size_t>(__builtin_ctzll(near));
    if (lf >= end_)
      return false;
    give(pos_, chars_before(pos_, lf), false, line);
    pos_ = lf + 1;
    return true;
  }
  static bool any_bit(const uint64_t *bits, size_t from, size_t to);

  // The skip.
  bool next_line_marked() const;
  Skip pass_few_lines(PhraseSet wanted, const DatedStop &until, std::string_view *dated);
  Skip pass_line(const Span &span, const DatedStop &until, std::string_view *dated);
  Skip pass_in_bulk(PhraseSet wanted, const DatedStop &until, std::string_view *dated);
  size_t first_stopping_date(size_t from, size_t to, const DatedStop &until) const;
  bool run_stops(size_t start, size_t lf, const DatedStop &until) const;
  Skip refill(std::string_view *dated);
  size_t first_phrase_line(size_t from, size_t to, PhraseSet wanted) const;
  bool holds_phrase(const Span &span, PhraseSet wanted) const;
  size_t run_start_before(size_t from, size_t at) const;
  bool last_dated_line(size_t from, size_t to, std::string_view *dated) const;
  std::string_view keep(std::string_view dated);

  Input &input_;
  const PhraseScanner &scanner_;
  FirstPieceOnly first_piece_only_;
  bool later_pieces_unread_ = false;  // the run at pos_ is read as its first piece alone
  // The log's bytes [pos_, end_), then the scan padding.
  std::unique_ptr<char[]> storage_;
  char *buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool has_zero_ = false;        // a zero byte among the buffered bytes
  bool run_starts_at_0_ = true;  // the byte before buf_[0] was a line feed, or there was none
  size_t plain_until_ = 0;       // the lines before this offset are read by next()
  Span stopped_at_;              // the line a skip stopped at, for next() to take as found
  char kept_[LONGEST_LINE];      // a dated line passed over before a refill
  // Where the buffered bytes hold a line feed, a colon, and may start a
  // phrase of ANY_LINE_PHRASES or of any phrase, a bit per byte (see
  // PhraseScanner::mark), and a word more than the buffer fills, which
  // marks_from() reads.
  static const size_t MARK_WORDS = BLOCK_SIZE / 64 + 2;
  std::unique_ptr<uint64_t[]> line_feeds_;
  std::unique_ptr<uint64_t[]> colons_;
  std::unique_ptr<uint64_t[]> every_line_starts_;
  std::unique_ptr<uint64_t[]> phrase_starts_;
};

#endif
