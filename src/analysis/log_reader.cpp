#include "analysis/log_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "analysis/phrase_scan.h"

namespace {

const size_t DATE_COLUMN = 2;
const size_t DATE_END_COLUMN = 8;  // the date is columns 2-7
const size_t TAG_COLUMN = 18;
const size_t TAG_END_COLUMN = 22;  // the tag is columns 18-21
const char CTRL_Z = 0x1A;

size_t text_length(const char *chars, size_t n) {
  const char *nul = static_cast<const char *>(memchr(chars, '\0', n));
  return nul != nullptr ? static_cast<size_t>(nul - chars) : n;
}

bool is_dated(const char *chars, size_t len) { return memchr(chars, ':', len) != nullptr; }

void copy_date(char *date, const char *chars, size_t len) {
  size_t n = 0;
  if (len > DATE_COLUMN)
    n = (len < DATE_END_COLUMN ? len : DATE_END_COLUMN) - DATE_COLUMN;
  memcpy(date, chars + DATE_COLUMN, n);
  date[n] = '\0';
}

// The characters of a run ended by a line feed: a carriage return directly
// before the line feed is not one of them.
size_t chars_before_lf(const char *run, size_t raw_len) {
  return raw_len > 0 && run[raw_len - 1] == '\r' ? raw_len - 1 : raw_len;
}

// Processes the lines of one run of characters that ends at a line feed or
// (ended_by_lf false) at the end of input: pieces of 256 with the 257th
// character lost, then the rest, which at the end of input is a line only if
// it is a full 256.
void pass_run(LogPass *pass, const char *run, size_t raw_len, bool ended_by_lf) {
  size_t len = ended_by_lf ? chars_before_lf(run, raw_len) : raw_len;
  while (len > LINE_MAX_CHARS) {
    pass_line(pass, run, LINE_MAX_CHARS);
    run += LINE_MAX_CHARS + 1;
    len -= LINE_MAX_CHARS + 1;
  }
  if (ended_by_lf || len == LINE_MAX_CHARS)
    pass_line(pass, run, len);
}

// Takes the date of the last dated line of a run ended by a line feed.
bool take_last_date(LogTotals *totals, const char *run, size_t raw_len) {
  size_t len = chars_before_lf(run, raw_len);
  const char *dated = nullptr;
  size_t dated_len = 0;
  for (;;) {
    size_t n = text_length(run, len < LINE_MAX_CHARS ? len : LINE_MAX_CHARS);
    if (is_dated(run, n)) {
      dated = run;
      dated_len = n;
    }
    if (len <= LINE_MAX_CHARS)
      break;
    run += LINE_MAX_CHARS + 1;
    len -= LINE_MAX_CHARS + 1;
  }
  if (dated == nullptr)
    return false;
  copy_date(totals->last_date, dated, dated_len);
  return true;
}

// Lines [begin, end), end just past a line feed, that hold none of the
// phrases looked for on every line, read while no call is being decided and
// after the first date was taken: they can change nothing but the last date.
void skip_lines(LogPass *pass, const char *begin, const char *end) {
  while (end > begin) {
    const char *lf = end - 1;
    const char *prev = static_cast<const char *>(
        memrchr(begin, '\n', static_cast<size_t>(lf - begin)));
    const char *start = prev != nullptr ? prev + 1 : begin;
    if (take_last_date(&pass->totals, start, static_cast<size_t>(lf - start)))
      return;
    end = start;
  }
}

const char *line_start_before(const char *begin, const char *at) {
  const char *prev = static_cast<const char *>(memrchr(begin, '\n', static_cast<size_t>(at - begin)));
  return prev != nullptr ? prev + 1 : begin;
}

// Processes what buf[0, have) holds and returns how many bytes it used; the
// rest (at most 257 bytes, part of a line) is kept for the next read. At the
// end of input everything is used.
size_t pass_block(LogPass *pass, const char *buf, size_t have, bool at_end) {
  const char *p = buf;
  const char *end = buf + have;
  while (p < end) {
    if (!pass->session.connected && pass->first_date_taken) {
      const char *hit = find_every_line_phrase(p, end);
      const char *start = line_start_before(p, hit);
      if (start > p) {
        skip_lines(pass, p, start);
        p = start;
      }
      if (hit == end)
        break;
    }
    const char *lf = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lf == nullptr)
      break;
    pass_run(pass, p, static_cast<size_t>(lf - p), true);
    p = lf + 1;
  }
  if (at_end) {
    pass_run(pass, p, static_cast<size_t>(end - p), false);
    return have;
  }
  // No line feed in [p, end): the full lines of 256 it holds are processed
  // now. A carriage return or Ctrl-Z in the last byte waits for the next read,
  // which tells whether it is a character of the line.
  size_t held = end > p && (end[-1] == '\r' || end[-1] == CTRL_Z) ? 1 : 0;
  while (static_cast<size_t>(end - p) >= LINE_MAX_CHARS + 1 + held) {
    pass_line(pass, p, LINE_MAX_CHARS);
    p += LINE_MAX_CHARS + 1;
  }
  return static_cast<size_t>(p - buf);
}

}  // namespace

void source_init_fd(ByteSource *source, int fd) {
  memset(source, 0, sizeof *source);
  source->fd = fd;
}

void source_init_mem(ByteSource *source, const char *data, size_t size, size_t max_read) {
  source->fd = -1;
  source->data = data;
  source->size = size;
  source->pos = 0;
  source->max_read = max_read;
}

long source_read(ByteSource *source, char *dst, size_t cap) {
  if (source->fd >= 0) {
    for (;;) {
      ssize_t n = read(source->fd, dst, cap);
      if (n >= 0 || errno != EINTR)
        return static_cast<long>(n);
    }
  }
  size_t n = source->size - source->pos;
  if (n > cap)
    n = cap;
  if (source->max_read != 0 && n > source->max_read)
    n = source->max_read;
  memcpy(dst, source->data + source->pos, n);
  source->pos += n;
  return static_cast<long>(n);
}

void pass_init(LogPass *pass, ReportSink *out) {
  memset(&pass->totals, 0, sizeof pass->totals);
  session_init(&pass->session);
  tally_init(&pass->tally);
  pass->out = out;
  pass->first_date_taken = false;
  memset(pass->line, 0, sizeof pass->line);
}

void pass_line(LogPass *pass, const char *chars, size_t n) {
  size_t len = text_length(chars, n);
  if (is_dated(chars, len)) {
    copy_date(pass->first_date_taken ? pass->totals.last_date : pass->totals.first_date, chars,
              len);
    pass->first_date_taken = true;
  }
  // Only the characters of this line are ever read: everything behind them
  // in the buffer is cleared.
  char *line = pass->line;
  memcpy(line, chars, len);
  memset(line + len, 0, SCAN_PADDING);
  // Whatever program wrote the line, its tag reads "BINK"; on a line of 18
  // to 21 characters that lengthens it to 22.
  if (len >= TAG_COLUMN) {
    memcpy(line + TAG_COLUMN, "BINK", TAG_END_COLUMN - TAG_COLUMN);
    if (len < TAG_END_COLUMN)
      len = TAG_END_COLUMN;
  }
  track_line(&pass->session, &pass->totals, &pass->tally, pass->out, line, len);
}

bool read_log(ByteSource *source, LogPass *pass) {
  const size_t carry_room = LINE_MAX_CHARS + 2;
  char *buf = static_cast<char *>(malloc(carry_room + READ_BLOCK_SIZE + SCAN_PADDING));
  if (buf == nullptr)
    return false;
  size_t have = 0;
  bool ok = true;
  for (;;) {
    long n = source_read(source, buf + have, READ_BLOCK_SIZE);
    if (n > 0 && pass->out->error == 0) {
      have += static_cast<size_t>(n);
      memset(buf + have, 0, SCAN_PADDING);
      size_t used = pass_block(pass, buf, have, false);
      memmove(buf, buf + used, have - used);
      have -= used;
      continue;
    }
    ok = n >= 0;
    // The end of input: a Ctrl-Z in the file's last byte is not part of it.
    if (have > 0 && buf[have - 1] == CTRL_Z)
      have--;
    memset(buf + have, 0, SCAN_PADDING);
    pass_block(pass, buf, have, true);
    break;
  }
  free(buf);
  return ok;
}
