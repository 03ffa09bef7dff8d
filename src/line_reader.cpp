#include "line_reader.h"

#include <cstring>

namespace {

const char CTRL_Z = 0x1A;
const size_t NONE = static_cast<size_t>(-1);

// The first set bit of bits in [from, to), or to. Most searches end
// within the word that holds from or the next one (a line end, a mark
// within a line): the two are looked at together, the one to take chosen
// without a branch, so that where a line ends does not make the processor
// guess; the words after them are read one by one.
size_t first_bit(const uint64_t *bits, size_t from, size_t to) {
  if (from >= to)
    return to;
  size_t w = from / 64;
  uint64_t first = bits[w] & (~uint64_t{0} << (from % 64));
  uint64_t second = bits[w + 1];
  uint64_t take_second = uint64_t{0} - static_cast<uint64_t>(first == 0);
  uint64_t word = (first & ~take_second) | (second & take_second);
  if (word != 0) {
    size_t at = w * 64 + (take_second & 64) + static_cast<size_t>(__builtin_ctzll(word));
    return at < to ? at : to;
  }
  for (w += 2; w * 64 < to; w++) {
    if (bits[w] != 0) {
      size_t at = w * 64 + static_cast<size_t>(__builtin_ctzll(bits[w]));
      return at < to ? at : to;
    }
  }
  return to;
}

// The 64 bits of bits from at on, the one for at itself lowest, as the
// scanner's phrases_in() puts a line's marks together. The marks have a
// word more than the buffer fills, so the second word is there.
uint64_t bits_from(const uint64_t *bits, size_t at) {
  size_t w = at / 64;
  unsigned shift = at % 64;
  return bits[w] >> shift | (bits[w + 1] << 1) << (63 - shift);
}

// Whether bits holds a set bit in [from, to). Most of the ranges asked
// about are lines, and most lines are shorter than 64 bytes: their bits
// are taken at once.
bool any_bit(const uint64_t *bits, size_t from, size_t to) {
  if (to <= from)
    return false;
  if (to - from <= 64)
    return (bits_from(bits, from) & (~uint64_t{0} >> (64 - (to - from)))) != 0;
  return first_bit(bits, from, to) < to;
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

LineReader::LineReader(Input &input, const PhraseScanner &scanner, bool mark_lines)
    : input_(input),
      scanner_(scanner),
      mark_lines_(mark_lines),
      storage_(new char[BLOCK_SIZE + SCAN_PADDING + CACHE_LINE]),
      buf_(storage_.get() +
           (CACHE_LINE - reinterpret_cast<uintptr_t>(storage_.get()) % CACHE_LINE)),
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
  found_start_ = NO_LINE;  // the bytes move, and more arrive
  if (pos_ > 0) {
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

// The character of the text stream at *p, which it passes: a CR LF pair is
// one line feed, and a Ctrl-Z as the last byte is the end of input.
int LineReader::character_at(size_t *p) const {
  if (*p == end_)
    return END;
  char c = buf_[*p];
  if (c == '\r' && *p + 1 < end_ && buf_[*p + 1] == '\n') {
    *p += 2;
    return '\n';
  }
  if (c == CTRL_Z && *p + 1 == end_ && eof_)
    return END;
  ++*p;
  return static_cast<unsigned char>(c);
}

// The line's text: its characters up to the first zero byte.
std::string_view LineReader::text_of(size_t start, size_t len) const {
  const char *s = buf_ + start;
  if (has_zero_) {
    if (const void *zero = memchr(s, '\0', len))
      len = static_cast<size_t>(static_cast<const char *>(zero) - s);
  }
  return std::string_view(s, len);
}

// The first line feed in [from, to), or to.
size_t LineReader::line_feed_after(size_t from, size_t to) const {
  return first_bit(line_feeds_.get(), from, to);
}

// Where the run of bytes that holds at starts: after the last line feed
// before it, or at from.
size_t LineReader::line_start_before(size_t from, size_t at) const {
  size_t lf = last_bit(line_feeds_.get(), from, at);
  return lf == NONE ? from : lf + 1;
}

// The line feed that ends the line at pos_ within its 257 bytes (a line of
// at most 256 characters, and a CR just before the line feed), or NONE
// where the buffered bytes hold none.
size_t LineReader::whole_line_end() const {
  size_t look = end_ - pos_ < LINE_MAX + 1 ? end_ : pos_ + LINE_MAX + 1;
  // Most lines end within 64 bytes, which the marks from pos_ show at once;
  // a mark there past the buffered bytes lies past look as well. Taken here
  // rather than in first_bit(), whose range checks every line would pay
  // for: a first_bit() that takes the 64 marks itself cost a dial-up
  // node's log 1 to 2 % more time than this.
  uint64_t near = bits_from(line_feeds_.get(), pos_);
  size_t lf = near != 0 ? pos_ + static_cast<size_t>(__builtin_ctzll(near))
                        : line_feed_after(pos_ + 64, look);
  return lf < look ? lf : NONE;
}

// As whole_line_end(), taken from the skip that stopped before this line
// where it did. The reader's place only moves forward between refills, and
// a refill forgets what the skip found: the reader stands at found_start_
// only while it has not moved since.
size_t LineReader::end_of_line_here() const {
  return found_start_ == pos_ ? found_end_ : whole_line_end();
}

// The characters of the line from start to the line feed at lf: a CR just
// before the line feed is dropped.
size_t LineReader::line_length(size_t start, size_t lf) const {
  size_t len = lf - start;
  if (len > 0 && buf_[lf - 1] == '\r')
    len--;
  return len;
}

// Whether buf_[from, to) holds a colon.
bool LineReader::holds_colon(size_t from, size_t to) const {
  return any_bit(colons_.get(), from, to);
}

// The line buf_[start, start + len) into *line, cut at its first zero byte.
void LineReader::give(size_t start, size_t len, MarkedText *line) const {
  line->text = text_of(start, len);
  if (mark_lines_) {
    line->every_line_starts = every_line_starts_.get();
    line->phrase_starts = phrase_starts_.get();
    line->first = start;
  }
}

bool LineReader::next(MarkedText *line) {
  // More is read only while what is buffered holds no whole line: a log
  // piped from a mailer that is still writing it is reported line by line,
  // not once 258 more bytes have come.
  do {
    // The common case: a line feed within the next 257 bytes ends a line of
    // at most 256 characters (a CR just before it is dropped; no other byte
    // of the line is special).
    size_t lf = end_of_line_here();
    if (lf != NONE) {
      give(pos_, line_length(pos_, lf), line);
      pos_ = lf + 1;
      return true;
    }
    if (at_piece()) {
      give(pos_, LINE_MAX, line);
      pass_piece();
      return true;
    }
    // Neither yet: a line, the character after it, and the line feed after
    // a CR are wanted.
  } while (fill());
  return next_by_characters(line);
}

// The reading rule one character at a time.
bool LineReader::next_by_characters(MarkedText *line) {
  size_t p = pos_;
  size_t len = 0;  // the line is buf_[pos_, pos_ + len)
  for (;;) {
    int c = character_at(&p);
    if (c == '\n' || len == LINE_MAX) {
      give(pos_, len, line);
      pos_ = p;
      return true;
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
  std::string_view text(buf_, to);
  for (size_t at = first_bit(every_line_starts_.get(), from, to); at < to;
       at = first_bit(every_line_starts_.get(), at + 1, to)) {
    if (scanner_.phrases_at(text, at, wanted) != 0)
      return at;
  }
  return to;
}

// The last line that holds a colon among the whole runs of [from, to), as
// next() would read it, into *dated (left as it is if none holds one).
// Returns false when that cannot be told here: the run with the last colon
// is longer than a line, or a zero byte cuts the colon off its line.
bool LineReader::last_dated_line(size_t from, size_t to, std::string_view *dated) const {
  size_t colon = last_bit(colons_.get(), from, to);
  if (colon == NONE)
    return true;
  size_t start = line_start_before(from, colon);
  size_t len = line_length(start, line_feed_after(colon, to));
  if (len > LINE_MAX)
    return false;
  std::string_view text = text_of(start, len);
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

// Whether the line at pos_ is a piece of 256 characters of a longer run:
// no line feed in the next 257 bytes, and the line feed after a CR there
// has been read too.
bool LineReader::at_piece() const {
  return end_ - pos_ >= LINE_MAX + 2 &&
         line_feed_after(pos_, pos_ + LINE_MAX + 1) == pos_ + LINE_MAX + 1;
}

// Moves past such a piece and the character after it, which is dropped (a
// CR LF there is one line feed).
void LineReader::pass_piece() {
  bool crlf = buf_[pos_ + LINE_MAX] == '\r' && buf_[pos_ + LINE_MAX + 1] == '\n';
  pos_ += crlf ? LINE_MAX + 2 : LINE_MAX + 1;
}

// Passes over the piece at pos_ if it holds no phrase of wanted, and takes
// it as the last dated line if it holds a colon. Returns false where it
// does not pass over it: it may hold a phrase, or it is dated while
// until_dated.
bool LineReader::skip_piece(PhraseSet wanted, bool until_dated, std::string_view *dated) {
  std::string_view piece = text_of(pos_, LINE_MAX);
  size_t end = pos_ + piece.size();
  if (first_phrase_line(pos_, end, wanted) < end)
    return false;
  if (holds_colon(pos_, end)) {
    if (until_dated)
      return false;
    *dated = piece;
  }
  pass_piece();
  return true;
}

// Passes over the lines at pos_ one at a time, at most LINES_ONE_BY_ONE of
// them, while each is whole in the buffer and its marks say no phrase of
// EVERY_LINE_PHRASES starts in it; a dated one is taken as the last dated
// line, or with until_dated stops it. Returns true where it stopped before
// a line that may hold a phrase (or, with until_dated, a dated one), false
// where a pass in bulk is to go on from pos_.
bool LineReader::pass_few_lines(bool until_dated, std::string_view *dated) {
  for (size_t n = 0;; n++) {
    size_t lf = whole_line_end();
    if (lf == NONE)
      return false;
    if (any_bit(every_line_starts_.get(), pos_, lf)) {
      found_start_ = pos_;
      found_end_ = lf;
      return true;
    }
    if (n == LINES_ONE_BY_ONE)
      return false;
    std::string_view text = text_of(pos_, line_length(pos_, lf));
    if (holds_colon(pos_, pos_ + text.size())) {
      if (until_dated)
        return true;
      *dated = text;
    }
    pos_ = lf + 1;
  }
}

std::string_view LineReader::skip_lines_without(PhraseSet wanted, bool until_dated) {
  std::string_view dated;
  if (pos_ < plain_until_ || (wanted & ~EVERY_LINE_PHRASES) != 0)
    return dated;
  // The first lines are passed over one by one. In a log where nearly
  // every line holds a phrase, the next one that may hold one is seldom
  // more than two lines on, and reading them so costs less than a pass in
  // bulk; where the next line may hold a phrase, nothing is passed over.
  if (pass_few_lines(until_dated, &dated))
    return dated;
  // Every place the reader stands at starts a line, so the runs from there
  // to each line feed are read into lines as next() would read them; a run
  // longer than a line, piece by piece.
  for (;;) {
    if (at_piece()) {
      if (!skip_piece(wanted, until_dated, &dated))
        return dated;
      continue;
    }
    size_t last_lf = last_bit(line_feeds_.get(), pos_, end_);
    size_t stop = last_lf == NONE ? pos_ : last_lf + 1;  // the runs ended by a line feed
    if (stop == pos_) {
      if (eof_)
        return dated;
      dated = keep(dated);
      if (!fill())
        return dated;
      continue;
    }
    size_t hit = first_phrase_line(pos_, stop, wanted);
    if (until_dated)  // the first colon stops it as a phrase does
      hit = first_bit(colons_.get(), pos_, hit);
    size_t to = hit < stop ? line_start_before(pos_, hit) : stop;
    if (!last_dated_line(pos_, to, &dated)) {
      plain_until_ = to;
      return dated;
    }
    pos_ = to;
    if (hit < stop)
      return dated;
  }
}
