#include "line_reader.h"

#include <cstring>

namespace {

const char CTRL_Z = 0x1A;
const size_t NONE = static_cast<size_t>(-1);

// The first set bit of bits in [from, to), or to.
size_t first_bit(const uint64_t *bits, size_t from, size_t to) {
  if (from >= to)
    return to;
  size_t w = from / 64;
  uint64_t word = bits[w] & (~uint64_t{0} << (from % 64));
  if (word != 0) {
    size_t at = w * 64 + static_cast<size_t>(__builtin_ctzll(word));
    return at < to ? at : to;
  }
  for (w += 1; w * 64 < to; w++) {
    if (bits[w] != 0) {
      size_t at = w * 64 + static_cast<size_t>(__builtin_ctzll(bits[w]));
      return at < to ? at : to;
    }
  }
  return to;
}

// The last set bit of bits in [from, before), or NONE.
size_t last_bit(const uint64_t *bits, size_t from, size_t before) {
  if (from >= before)
    return NONE;
  size_t w = (before - 1) / 64;
  uint64_t word = bits[w] & (~uint64_t{0} >> (63 - (before - 1) % 64));
  for (;;) {
    if (word != 0) {
      size_t at = w * 64 + 63 - static_cast<size_t>(__builtin_clzll(word));
      return at >= from ? at : NONE;
    }
    if (w == 0 || (w - 1) * 64 + 63 < from)
      return NONE;
    word = bits[--w];
  }
}

}  // namespace

// Whether bits holds a set bit in [from, to). Most of the ranges asked
// about are lines, and most lines are shorter than 64 bytes: their bits
// are taken at once.
bool LineReader::any_bit(const uint64_t *bits, size_t from, size_t to) {
  if (to <= from)
    return false;
  if (to - from <= 64)
    return (marks_from(bits, from) & (~uint64_t{0} >> (64 - (to - from)))) != 0;
  return first_bit(bits, from, to) < to;
}

LineReader::LineReader(Input &input, const PhraseScanner &scanner, FirstPieceOnly first_piece_only)
    : input_(input),
      scanner_(scanner),
      first_piece_only_(first_piece_only),
      storage_(new char[BLOCK_SIZE + SCAN_PADDING]),
      buf_(storage_.get()),
      line_feeds_(new uint64_t[MARK_WORDS]()),
      colons_(new uint64_t[MARK_WORDS]()),
      every_line_starts_(new uint64_t[MARK_WORDS]()),
      phrase_starts_(new uint64_t[MARK_WORDS]()) {}

// The marks of the bytes kept by a refill, moved with them to the front
// (every buffered byte is marked).
void LineReader::shift_marks(size_t by) {
  size_t q = by / 64, r = by % 64;
  size_t words = (end_ - by + 63) / 64;
  for (uint64_t *bits :
       {line_feeds_.get(), colons_.get(), every_line_starts_.get(), phrase_starts_.get()}) {
    for (size_t j = 0; j < words; j++)
      bits[j] = r == 0 ? bits[j + q] : bits[j + q] >> r | bits[j + q + 1] << (64 - r);
  }
}

// Moves the unread bytes to the front and reads more behind them, then
// marks them. Returns whether any arrived; a failed read ends the input.
bool LineReader::fill() {
  if (eof_)
    return false;
  stopped_at_ = Span();  // the bytes move, and more arrive
  if (pos_ > 0) {
    run_starts_at_0_ = buf_[pos_ - 1] == '\n';
    memmove(buf_, buf_ + pos_, end_ - pos_);
    shift_marks(pos_);
    end_ -= pos_;
    plain_until_ = plain_until_ > pos_ ? plain_until_ - pos_ : 0;
    pos_ = 0;
  }
  const size_t marked = end_;  // the bytes marked before this read
  long n = input_.read(buf_ + end_, BLOCK_SIZE - end_);
  if (n <= 0) {
    eof_ = true;
    failed_ = n < 0;
    return false;
  }
  end_ += static_cast<size_t>(n);
  // The scanner reads the padding behind the bytes (and ignores what it
  // reads): it is set, so that nothing is read that was never written.
  memset(buf_ + end_, 0, SCAN_PADDING);
  // From the start of the word that holds the last byte marked before: a
  // place where a phrase may start is judged by its byte and the next one,
  // which has only now arrived.
  size_t from = marked > 0 ? (marked - 1) / 64 * 64 : 0;
  // The bytes kept before that word were looked at for zero bytes before.
  has_zero_ = has_zero_ && memchr(buf_, '\0', from) != nullptr;
  has_zero_ |=
      scanner_.mark(std::string_view(buf_ + from, end_ - from),
                    {line_feeds_.get() + from / 64, colons_.get() + from / 64,
                     every_line_starts_.get() + from / 64, phrase_starts_.get() + from / 64});
  return true;
}

// Where the character at buf_[p] ends.
size_t LineReader::after_character(size_t p) const { return is_crlf(p) ? p + 2 : p + 1; }

// The character of the text stream at *p, which it passes; a Ctrl-Z as the
// last byte of the input is its end.
int LineReader::character_at(size_t *p) const {
  if (*p == end_ || (buf_[*p] == CTRL_Z && *p + 1 == end_ && eof_))
    return END;
  int c = is_crlf(*p) ? '\n' : static_cast<unsigned char>(buf_[*p]);
  *p = after_character(*p);
  return c;
}

// The text of the line buf_[start, start + chars): its characters up to the
// first zero byte.
std::string_view LineReader::text_of(size_t start, size_t chars) const {
  const char *s = buf_ + start;
  if (has_zero_) {
    if (const void *zero = memchr(s, '\0', chars))
      chars = static_cast<size_t>(static_cast<const char *>(zero) - s);
  }
  return std::string_view(s, chars);
}

// Whether the line of span is read: every line is but the later pieces of
// a run that first_piece_only_ picks by its first piece. A line that starts
// a run decides it for the run.
bool LineReader::is_read(const Span &span, bool later) {
  if (later)
    return !later_pieces_unread_;
  if (span.piece)
    later_pieces_unread_ =
        first_piece_only_ != nullptr && first_piece_only_(text_of(span.start, span.chars));
  return true;
}

// The line at start, from the line feeds' marks: it ends at a line feed
// within LONGEST_LINE characters, or is a piece of that many when the
// character after it (and the line feed after a CR there) has been read.
LineReader::Found LineReader::line_at(size_t start, Span *span) const {
  const size_t look = end_ - start < LONGEST_LINE + 1 ? end_ : start + LONGEST_LINE + 1;
  // Most lines end within 64 bytes, which the marks from start show at
  // once; a mark there past the buffered bytes lies past look as well.
  uint64_t near = marks_from(line_feeds_.get(), start);
  size_t lf = near != 0 ? start + static_cast<size_t>(__builtin_ctzll(near))
                        : first_bit(line_feeds_.get(), start + 64, look);
  if (lf < look) {
    *span = {start, chars_before(start, lf), lf + 1, false};
    return Found::LINE;
  }
  if (end_ - start < LONGEST_LINE + 2)
    return Found::SWITCH_TO_PLAIN;
  *span = {start, LONGEST_LINE, after_character(start + LONGEST_LINE), true};
  return Found::LINE;
}

// The line buf_[start, start + chars) into *line.
void LineReader::give(size_t start, size_t chars, bool later, LogLine *line) const {
  line->marked.text = text_of(start, chars);
  line->marked.every_line_starts = every_line_starts_.get();
  line->marked.phrase_starts = phrase_starts_.get();
  line->marked.first = start;
  line->later_piece = later;
}

bool LineReader::next_by_marks(LogLine *line) {
  // More is read only while what is buffered holds no whole line: a log
  // piped from a mailer that is still writing it is reported line by line,
  // not once 258 more bytes have come.
  for (;;) {
    Span span = stopped_at_;
    if (span.start != pos_ && line_at(pos_, &span) != Found::LINE) {
      if (!fill())
        return next_by_characters(line);
      continue;
    }
    pos_ = span.next;
    const bool later = later_piece(span.start);
    if (is_read(span, later)) {
      give(span.start, span.chars, later, line);
      return true;
    }
  }
}

// The reading rule one character at a time.
bool LineReader::next_by_characters(LogLine *line) {
  size_t p = pos_;
  size_t len = 0;  // the line is buf_[pos_, pos_ + len)
  for (;;) {
    int c = character_at(&p);
    if (c == '\n' || len == LONGEST_LINE) {
      const Span span = {pos_, len, p, c != '\n'};
      const bool later = later_piece(pos_);
      const bool read = is_read(span, later);
      if (read)
        give(pos_, len, later, line);
      pos_ = p;
      if (read)
        return true;
      len = 0;
      continue;
    }
    if (c == END) {
      pos_ = p;
      return false;
    }
    len++;
  }
}

// Where the first phrase of wanted in [from, to) starts, or to: only the
// places that the marks say may start one are looked at.
size_t LineReader::first_phrase_line(size_t from, size_t to, PhraseSet wanted) const {
  if (from >= to)
    return to;
  const std::string_view text(buf_, to);
  // Most marked places turn out to start no phrase: the marks are taken a
  // word at a time, and each place cleared from the word once looked at.
  const uint64_t *marks = every_line_starts_.get();
  size_t w = from / 64;
  uint64_t bits = marks[w] & (~uint64_t{0} << (from % 64));
  for (;;) {
    while (bits == 0) {
      if (++w * 64 >= to)
        return to;
      bits = marks[w];
    }
    const size_t at = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    if (at >= to)
      return to;
    if (scanner_.phrases_at(text, at, wanted) != 0)
      return at;
    bits &= bits - 1;
  }
}

// Whether a phrase of wanted starts at one of the marks of span's line and
// ends in it. Most lines are shorter than 64 bytes: their marks are
// taken at once. Out of line, so that the pass that inlines the skip keeps
// the steps it calls for every line inlined.
[[gnu::noinline]] bool LineReader::holds_phrase(const Span &span, PhraseSet wanted) const {
  const size_t line_end = span.start + span.chars;
  if (span.chars == 0)
    return false;
  if (span.chars > 64)
    return first_phrase_line(span.start, line_end, wanted) < line_end;
  const std::string_view text(buf_, line_end);
  uint64_t bits =
      marks_from(every_line_starts_.get(), span.start) & (~uint64_t{0} >> (64 - span.chars));
  for (; bits != 0; bits &= bits - 1) {
    const size_t at = span.start + static_cast<size_t>(__builtin_ctzll(bits));
    if (scanner_.phrases_at(text, at, wanted) != 0)
      return true;
  }
  return false;
}

// Where the run of bytes that holds at starts: after the last line feed
// before it, or at from.
size_t LineReader::run_start_before(size_t from, size_t at) const {
  size_t lf = last_bit(line_feeds_.get(), from, at);
  return lf == NONE ? from : lf + 1;
}

// The last line that holds a colon among the whole runs of [from, to), from
// the start of a run, into *dated (left as it is if none holds one).
// Returns false when that cannot be told here: the run with the last colon
// is longer than a line, or a zero byte cuts the colon off its line.
bool LineReader::last_dated_line(size_t from, size_t to, std::string_view *dated) const {
  size_t colon = last_bit(colons_.get(), from, to);
  if (colon == NONE)
    return true;
  size_t start = run_start_before(from, colon);
  size_t chars = chars_before(start, first_bit(line_feeds_.get(), colon, to));
  if (chars > LONGEST_LINE)
    return false;
  std::string_view text = text_of(start, chars);
  if (start + text.size() <= colon)
    return false;
  *dated = text;
  return true;
}

// A copy of a dated line that survives the next refill.
std::string_view LineReader::keep(std::string_view dated) {
  if (dated.empty() || dated.data() == kept_)
    return dated;
  memcpy(kept_, dated.data(), dated.size());
  return std::string_view(kept_, dated.size());
}

// Passes over the line of span, the one at pos_, unless it is read and its
// marks say that a phrase of ANY_LINE_PHRASES may start in it. A line read
// with a colon becomes the last dated one; where until stops at it, the
// skip ends after it (AFTER_DATE).
LineReader::Skip LineReader::pass_line(const Span &span, const DatedStop &until,
                                       std::string_view *dated) {
  if (is_read(span, later_piece(span.start))) {
    std::string_view text = text_of(span.start, span.chars);
    const size_t text_end = span.start + text.size();
    bool stop = any_bit(every_line_starts_.get(), span.start, text_end);
    if (!stop && any_bit(colons_.get(), span.start, text_end)) {
      *dated = text;
      if (until.stops(text)) {
        pos_ = span.next;
        return Skip::AFTER_DATE;
      }
    }
    if (stop) {
      stopped_at_ = span;
      return Skip::STOPPED;
    }
  }
  pos_ = span.next;
  return Skip::GO_ON;
}

// Passes over the lines at pos_ one at a time, at most LINES_ONE_BY_ONE of
// them; the line after those is only looked at for a phrase of wanted at
// its marks, where the skip stops. GO_ON: the skip goes on in bulk from
// pos_.
LineReader::Skip LineReader::pass_few_lines(PhraseSet wanted, const DatedStop &until,
                                            std::string_view *dated) {
  for (size_t n = 0;; n++) {
    Span span;
    if (line_at(pos_, &span) != Found::LINE)
      return Skip::GO_ON;
    if (n == LINES_ONE_BY_ONE) {
      if (!holds_phrase(span, wanted))
        return Skip::GO_ON;
      stopped_at_ = span;
      return Skip::STOPPED;
    }
    Skip step = pass_line(span, until, dated);
    if (step != Skip::GO_ON)
      return step;
  }
}

// Reads more of the log once the buffered bytes from pos_ hold no line
// that the marks tell.
LineReader::Skip LineReader::refill(std::string_view *dated) {
  if (eof_)
    return Skip::STOPPED;
  *dated = keep(*dated);
  return fill() ? Skip::GO_ON : Skip::STOPPED;
}

// Whether the run at start, whose first line feed is at lf, ends a skip
// that until bounds: a run longer than a line does (its pieces are left to
// be read one by one), and so does a dated line that until stops at.
bool LineReader::run_stops(size_t start, size_t lf, const DatedStop &until) const {
  if (lf - start > LONGEST_LINE)
    return true;
  const std::string_view text = text_of(start, chars_before(start, lf));
  return text.find(':') != std::string_view::npos && until.stops(text);
}

// Where the first run in the whole runs of [from, to), from the start of a
// run, that until stops at begins, or to.
size_t LineReader::first_stopping_date(size_t from, size_t to, const DatedStop &until) const {
  if (until.kind != DatedStop::OTHER_DATE)
    return until.kind == DatedStop::ANY ? first_bit(colons_.get(), from, to) : to;
  // A line of 8 to LONGEST_LINE bytes whose columns 2-7 are the date held
  // holds that date, where the date holds no CR (which the line would lose
  // before a line feed), zero byte or line feed, and no zero byte cuts the
  // line before its date. Otherwise the columns are compared with line
  // feeds, which no line holds, so that the rule judges every line.
  const bool by_columns = !has_zero_ && is_whole_date_of_one_line(until.date);
  const DateColumns date(by_columns ? until.date : std::string_view("\n\n\n\n\n\n"));
  const uint64_t *lfs = line_feeds_.get();
  size_t w = from / 64;
  uint64_t bits = lfs[w] & (~uint64_t{0} << (from % 64));
  for (size_t start = from; start < to;) {
    while (bits == 0)
      bits = lfs[++w];
    const size_t lf = w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
    bits &= bits - 1;
    if (lf >= to)
      return to;
    // Nearly every line is of the date held: its columns tell it at once.
    // A line shorter than its date's columns and one longer than a line are
    // told by one compare, and left to the rule.
    const bool of_held_date =
        lf - start - (DATE_COLUMN + DATE_LEN) <= LONGEST_LINE - (DATE_COLUMN + DATE_LEN) &&
        date.hold_date(buf_ + start);
    if (!of_held_date && run_stops(start, lf, until))
      return start;
    start = lf + 1;
  }
  return to;
}

// Passes over the whole runs from pos_ up to the one that holds the first
// phrase of wanted (or the first dated line until stops at) in a few scans
// of the marks; a piece, or a later piece that ends a run, line by line.
LineReader::Skip LineReader::pass_in_bulk(PhraseSet wanted, const DatedStop &until,
                                          std::string_view *dated) {
  Span span;
  if (line_at(pos_, &span) != Found::LINE)
    return refill(dated);
  if (span.piece || later_piece(pos_))
    return pass_line(span, until, dated);
  // Every run from pos_ to the last line feed is read into lines as next()
  // would read them.
  const size_t stop = last_bit(line_feeds_.get(), pos_, end_) + 1;
  const size_t phrase = first_phrase_line(pos_, stop, wanted);
  const size_t hit = first_stopping_date(pos_, phrase, until);
  const size_t to = hit < stop ? run_start_before(pos_, hit) : stop;
  if (!last_dated_line(pos_, to, dated)) {
    plain_until_ = to;
    return Skip::SWITCH_TO_PLAIN;
  }
  pos_ = to;
  if (hit == phrase)
    return hit < stop ? Skip::STOPPED : Skip::GO_ON;
  // A dated line that until stops at, or a run longer than a line, before
  // the first phrase.
  return Skip::ONE_BY_ONE;
}

// Whether the marks say that a phrase of ANY_LINE_PHRASES may start in the
// line at pos_, among the 64 bytes from pos_ that come before its line feed.
bool LineReader::next_line_marked() const {
  const uint64_t line_feeds = marks_from(line_feeds_.get(), pos_);
  const uint64_t before_line_feed = (line_feeds & (0 - line_feeds)) - 1;
  return (marks_from(every_line_starts_.get(), pos_) & before_line_feed) != 0;
}

LineReader::Skipped LineReader::skip_lines_without(PhraseSet wanted, DatedStop until) {
  Skipped skipped;
  if (pos_ < plain_until_ || (wanted & ~ANY_LINE_PHRASES) != 0)
    return skipped;
  // Where the next line may hold a phrase, nothing is passed over: in a
  // log where nearly every line holds one, that is told at once from the
  // marks of its first 64 bytes. Otherwise the first line is passed over
  // on its own: the next one that may hold a phrase is seldom further on,
  // and reading it so costs less than a pass in bulk. The next line and the
  // one passed over are judged by their marks alone; the line after that,
  // like every line of the pass in bulk, by the phrases at its marks, so
  // that a line of near misses ("Connecting", "Received message") is passed.
  if (next_line_marked())
    return skipped;
  Skip step = Skip::ONE_BY_ONE;
  do {
    step = step == Skip::ONE_BY_ONE ? pass_few_lines(wanted, until, &skipped.dated)
                                    : pass_in_bulk(wanted, until, &skipped.dated);
  } while (step == Skip::GO_ON || step == Skip::ONE_BY_ONE);
  skipped.after_stopping_date = step == Skip::AFTER_DATE;
  return skipped;
}
