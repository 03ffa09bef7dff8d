#include "analysis/log_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Whether one of the eight bytes of w is a line feed.
bool has_lf(uint64_t w) {
  const uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
  w ^= 0x0A0A0A0A0A0A0A0Au;  // a zero byte where a line feed stands
  return ~(((w & lows) + lows) | w | lows) != 0;
}

// The last line feed in s[0, n), or null: the bytes looked at from the end.
// Sixteen at a time first, so that words without a line feed are passed
// whole; the bytes of the word that holds one are then looked at one by one.
const char *last_lf(const char *s, size_t n) {
  for (; n >= 16; n -= 16) {
    uint64_t w[2];
    memcpy(w, s + n - 16, 16);
    if (has_lf(w[0]) || has_lf(w[1]))
      break;
  }
  while (n > 0)
    if (s[--n] == '\n')
      return s + n;
  return nullptr;
}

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

void capture_date(LogPass *pass, const char *chars, size_t len) {
  if (is_dated(chars, len)) {
    copy_date(pass->first_date_taken ? pass->totals.last_date : pass->totals.first_date, chars,
              len);
    pass->first_date_taken = true;
  }
}

// Tag normalisation and the session tracker for one line of len characters
// (no zero byte among them), in which none of the phrases looked for on every
// line starts before column quiet_to.
void process_line(LogPass *pass, const char *chars, size_t len, size_t quiet_to) {
  // Only the characters of this line are ever read: everything behind them
  // in the buffer is cleared.
  char *line = pass->line.chars;
  memcpy(line, chars, len);
  memset(line + len, 0, SCAN_PADDING);
  // Whatever program wrote the line, its tag reads "BINK"; on a line of 18
  // to 21 characters that lengthens it to 22.
  if (len >= TAG_COLUMN) {
    memcpy(line + TAG_COLUMN, "BINK", TAG_END_COLUMN - TAG_COLUMN);
    if (len < TAG_END_COLUMN)
      len = TAG_END_COLUMN;
  }
  track_line(&pass->session, &pass->totals, &pass->tally, pass->out, line, len, quiet_to);
}

// The block being read. Dates are taken line by line only until the first
// one is found; the last date is then taken once per block, from the last
// dated line of what the block used.
struct Block {
  LogPass *pass;
  bool has_zero;         // whether a zero byte occurs in the block at all
  const char *dated_to;  // lines before this have had their dates taken
};

void block_line(Block *b, const char *chars, size_t n, bool with_date, size_t quiet_to) {
  size_t len = b->has_zero ? text_length(chars, n) : n;
  if (with_date)
    capture_date(b->pass, chars, len);
  process_line(b->pass, chars, len, quiet_to);
}

// Processes the lines of one run of characters that ends at a line feed or
// (ended_by_lf false) at the end of input: pieces of 256 with the 257th
// character lost, then the rest, which at the end of input is a line only if
// it is a full 256. with_date: the lines' dates are taken as they are read.
// quiet_to: no phrase looked for on every line starts before this column of
// the run.
void block_run(Block *b, const char *run, size_t raw_len, bool ended_by_lf, bool with_date,
               size_t quiet_to) {
  size_t len = ended_by_lf ? chars_before_lf(run, raw_len) : raw_len;
  const char *after = run + raw_len + (ended_by_lf ? 1 : 0);
  while (len > LINE_MAX_CHARS) {
    block_line(b, run, LINE_MAX_CHARS, with_date, quiet_to < LINE_MAX_CHARS ? quiet_to : 0);
    quiet_to = 0;
    run += LINE_MAX_CHARS + 1;
    len -= LINE_MAX_CHARS + 1;
  }
  if (ended_by_lf || len == LINE_MAX_CHARS)
    block_line(b, run, len, with_date, quiet_to);
  if (with_date)
    b->dated_to = after;
}

// Whether the line of n characters at chars is dated; if so, takes its date
// as the last date.
bool take_if_dated(LogTotals *totals, const char *chars, size_t n) {
  size_t len = text_length(chars, n);
  if (!is_dated(chars, len))
    return false;
  copy_date(totals->last_date, chars, len);
  return true;
}

// Takes the date of the last dated line of a run ended by a line feed.
bool take_last_date_of_run(LogTotals *totals, const char *run, size_t raw_len) {
  size_t len = chars_before_lf(run, raw_len);
  size_t pieces = len > LINE_MAX_CHARS ? (len - LINE_MAX_CHARS - 1) / (LINE_MAX_CHARS + 1) + 1 : 0;
  for (size_t k = pieces + 1; k-- > 0;) {
    size_t at = k * (LINE_MAX_CHARS + 1);
    size_t n = len - at < LINE_MAX_CHARS ? len - at : LINE_MAX_CHARS;
    if (take_if_dated(totals, run + at, n))
      return true;
  }
  return false;
}

// Takes the last date among the lines of [from, lines_end), whole runs each
// ended by a line feed, and the lines of 256 at [lines_end, pieces_end), each
// followed by the character it lost.
void take_last_date(LogTotals *totals, const char *from, const char *lines_end,
                    const char *pieces_end) {
  const size_t step = LINE_MAX_CHARS + 1;
  for (const char *piece = pieces_end; piece >= lines_end + step && piece - step >= from;) {
    piece -= step;
    if (take_if_dated(totals, piece, LINE_MAX_CHARS))
      return;
  }
  for (const char *end = lines_end; end > from;) {
    const char *lf = end - 1;
    const char *prev = last_lf(from, static_cast<size_t>(lf - from));
    const char *start = prev != nullptr ? prev + 1 : from;
    if (take_last_date_of_run(totals, start, static_cast<size_t>(lf - start)))
      return;
    end = start;
  }
}

// Whether the line [start, lf), whose every-line phrases found start at hit
// or later, can go to the tracker as it stands in the block: the tag
// normalisation cannot touch a phrase it reads, there is no zero byte and no
// line of more than 256, and nothing is written into it.
bool is_plain_line(const Block *b, const char *start, const char *lf, const char *hit,
                   uint32_t found, size_t *len) {
  if (b->has_zero || hit - start < static_cast<long>(TAG_END_COLUMN) ||
      (found & PHRASE_BIT(PH_FILE_REQUEST)) != 0)
    return false;
  *len = chars_before_lf(start, static_cast<size_t>(lf - start));
  if (*len > LINE_MAX_CHARS)
    return false;
  // The sent count is read from the word after the first "Sent:"; before
  // column 22 the tag may hide that "Sent:" or change the word after it.
  if ((found & PHRASE_BIT(PH_RECEIVED)) != 0 && memchr(start, 'S', TAG_END_COLUMN) != nullptr) {
    long sent = find_text(start, *len, "Sent:", 5);
    if (sent >= 0 && sent < static_cast<long>(TAG_END_COLUMN))
      return false;
  }
  return true;
}

const char *line_start_before(const char *begin, const char *at) {
  const char *prev = last_lf(begin, static_cast<size_t>(at - begin));
  return prev != nullptr ? prev + 1 : begin;
}

// Processes what buf[0, have) holds and returns how many bytes it used; the
// rest (at most 257 bytes, part of a line) is kept for the next read. At the
// end of input everything is used.
size_t pass_block(LogPass *pass, char *buf, size_t have, bool at_end) {
  Block b = {pass, memchr(buf, '\0', have) != nullptr, buf};
  const char *p = buf;
  const char *end = buf + have;
  const char *next_hit = nullptr;  // the next every-line phrase at or after p, if known
  while (p < end) {
    size_t quiet_to = 0;
    const char *lf;
    if (!pass->session.connected && pass->first_date_taken) {
      // Lines without any phrase looked for on every line change nothing
      // while no call is being decided; they are passed by unread.
      const char *hit =
          next_hit != nullptr && next_hit >= p ? next_hit : find_every_line_phrase(p, end);
      p = line_start_before(p, hit);
      if (hit == end)
        break;
      lf = static_cast<const char *>(memchr(hit, '\n', static_cast<size_t>(end - hit)));
      if (lf == nullptr)
        break;
      uint32_t found = every_line_phrases_of_line(hit, lf, end, &next_hit);
      size_t len;
      if (is_plain_line(&b, p, lf, hit, found, &len)) {
        // Nothing is written into such a line, so it is read in place.
        char *line = buf + (p - buf);
        track_found(&pass->session, &pass->totals, &pass->tally, pass->out, line, len, found);
        p = lf + 1;
        continue;
      }
      quiet_to = static_cast<size_t>(hit - p);
    } else {
      lf = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    }
    if (lf == nullptr)
      break;
    block_run(&b, p, static_cast<size_t>(lf - p), true, !pass->first_date_taken, quiet_to);
    p = lf + 1;
  }
  const char *lines_end = p;
  if (!at_end) {
    // No line feed in [p, end): the full lines of 256 it holds are processed
    // now. A carriage return or Ctrl-Z in the last byte waits for the next
    // read, which tells whether it is a character of the line.
    size_t held = end > p && (end[-1] == '\r' || end[-1] == CTRL_Z) ? 1 : 0;
    while (static_cast<size_t>(end - p) >= LINE_MAX_CHARS + 1 + held) {
      bool with_date = !pass->first_date_taken;
      block_line(&b, p, LINE_MAX_CHARS, with_date, 0);
      p += LINE_MAX_CHARS + 1;
      if (with_date)
        b.dated_to = p;
    }
  }
  if (pass->first_date_taken && b.dated_to < p)
    take_last_date(&pass->totals, b.dated_to, lines_end < b.dated_to ? b.dated_to : lines_end, p);
  if (at_end) {
    // The last piece of the log comes after every line whose date was left
    // for later, so its date is taken as it is read.
    block_run(&b, p, static_cast<size_t>(end - p), false, true, 0);
    return have;
  }
  return static_cast<size_t>(p - buf);
}

}  // namespace

void pass_init(LogPass *pass, ReportSink *out) {
  memset(&pass->totals, 0, sizeof pass->totals);
  session_init(&pass->session);
  tally_init(&pass->tally);
  pass->out = out;
  pass->first_date_taken = false;
  memset(pass->line.chars, 0, sizeof pass->line.chars);
}

void pass_line(LogPass *pass, const char *chars, size_t n) {
  size_t len = text_length(chars, n);
  capture_date(pass, chars, len);
  process_line(pass, chars, len, 0);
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
