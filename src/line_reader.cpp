#include "line_reader.h"

#include <cstring>

namespace {

const char CTRL_Z = 0x1A;

// The last byte c in [from, to), or null.
const char *last_of(const char *from, const char *to, char c) {
  while (to > from)
    if (*--to == c)
      return to;
  return nullptr;
}

}  // namespace

LineReader::LineReader(Input &input, const PhraseScanner &scanner)
    : input_(input), scanner_(scanner), buf_(new char[BLOCK_SIZE + SCAN_PADDING]()) {}

// Moves the unread bytes to the front and reads more behind them. Returns
// whether any arrived; a failed read ends the input.
bool LineReader::fill() {
  if (eof_)
    return false;
  if (pos_ > 0) {
    memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    plain_until_ = plain_until_ > pos_ ? plain_until_ - pos_ : 0;
    pos_ = 0;
  }
  long n = input_.read(buf_.get() + end_, BLOCK_SIZE - end_);
  if (n <= 0) {
    eof_ = true;
    failed_ = n < 0;
    return false;
  }
  end_ += static_cast<size_t>(n);
  has_zero_ = memchr(buf_.get(), '\0', end_) != nullptr;
  return true;
}

// Reads until the buffer holds at least bytes unread ones, or all the rest.
void LineReader::ensure(size_t bytes) {
  while (end_ - pos_ < bytes && fill()) {
  }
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
  const char *s = buf_.get() + start;
  if (has_zero_) {
    if (const void *zero = memchr(s, '\0', len))
      len = static_cast<size_t>(static_cast<const char *>(zero) - s);
  }
  return std::string_view(s, len);
}

bool LineReader::next(std::string_view *line) {
  // A line, the character after it, and the line feed after a CR.
  ensure(LINE_MAX + 2);
  const char *s = buf_.get() + pos_;
  size_t look = end_ - pos_ < LINE_MAX + 1 ? end_ - pos_ : LINE_MAX + 1;
  // The common case: a line feed within the next 257 bytes ends a line of
  // at most 256 characters (a CR just before it is dropped; no other byte
  // of the line is special).
  if (const void *lf = memchr(s, '\n', look)) {
    size_t k = static_cast<size_t>(static_cast<const char *>(lf) - s);
    size_t len = k > 0 && s[k - 1] == '\r' ? k - 1 : k;
    *line = text_of(pos_, len);
    pos_ += k + 1;
    at_run_start_ = true;
    return true;
  }
  return next_by_characters(line);
}

// The reading rule one character at a time.
bool LineReader::next_by_characters(std::string_view *line) {
  size_t p = pos_;
  size_t len = 0;  // the line is buf_[pos_, pos_ + len)
  for (;;) {
    int c = character_at(&p);
    if (c == '\n' || len == LINE_MAX) {
      *line = text_of(pos_, len);
      pos_ = p;
      at_run_start_ = c == '\n';
      return true;
    }
    if (c == END) {
      pos_ = p;
      return false;
    }
    len++;
  }
}

// Where the runs of bytes ended by a line feed end, from pos_ on.
size_t LineReader::complete_runs_end() const {
  const char *lf = last_of(buf_.get() + pos_, buf_.get() + end_, '\n');
  return lf != nullptr ? static_cast<size_t>(lf - buf_.get()) + 1 : pos_;
}

// The last line that holds a colon among the whole runs of [from, to), as
// next() would read it, into *dated (left as it is if none holds one).
// Returns false when that cannot be told here: the run with the last colon
// is longer than a line, or a zero byte cuts the colon off its line.
bool LineReader::last_dated_line(size_t from, size_t to, std::string_view *dated) const {
  const char *base = buf_.get();
  const char *colon = last_of(base + from, base + to, ':');
  if (colon == nullptr)
    return true;
  const char *lf = static_cast<const char *>(memchr(colon, '\n', base + to - colon));
  const char *prev = last_of(base + from, colon, '\n');
  size_t start = prev != nullptr ? static_cast<size_t>(prev + 1 - base) : from;
  size_t len = static_cast<size_t>(lf - base) - start;
  if (len > 0 && base[start + len - 1] == '\r')
    len--;
  if (len > LINE_MAX)
    return false;
  std::string_view text = text_of(start, len);
  if (base + start + text.size() <= colon)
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

std::string_view LineReader::skip_lines_without(PhraseSet wanted) {
  std::string_view dated;
  // Only whole runs ended by a line feed are passed over; a run longer
  // than a line is cut into lines by next().
  if (!at_run_start_ || pos_ < plain_until_)
    return dated;
  for (;;) {
    size_t stop = complete_runs_end();
    if (stop == pos_) {
      if (end_ - pos_ > LINE_MAX + 1 || eof_)
        return dated;
      dated = keep(dated);
      if (!fill())
        return dated;
      continue;
    }
    const char *base = buf_.get();
    size_t hit = pos_ + scanner_.first_phrase(std::string_view(base + pos_, stop - pos_), wanted);
    size_t to = stop;
    if (hit < stop) {
      const char *prev = last_of(base + pos_, base + hit, '\n');
      to = prev != nullptr ? static_cast<size_t>(prev + 1 - base) : pos_;
    }
    if (!last_dated_line(pos_, to, &dated)) {
      plain_until_ = to;
      return dated;
    }
    pos_ = to;
    if (hit < stop)
      return dated;
  }
}
