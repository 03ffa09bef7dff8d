#include "analysis/log_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/phrase_scan.h"

namespace {

const size_t DATE_COLUMN = 2;
const size_t DATE_END_COLUMN = 8;  // the date is columns 2-7
const size_t TAG_COLUMN = 18;
const size_t TAG_END_COLUMN = 22;              // the tag is columns 18-21
const size_t PIECE_STEP = LINE_MAX_CHARS + 1;  // a piece of a long run and the character it lost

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
  len = prepare_line(&pass->line, chars, len);
  track_line(&pass->session, &pass->totals, &pass->tally, pass->out, pass->line.chars, len,
             quiet_to);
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
    run += PIECE_STEP;
    len -= PIECE_STEP;
  }
  if (ended_by_lf || len == LINE_MAX_CHARS)
    block_line(b, run, len, with_date, quiet_to);
  if (with_date)
    b->dated_to = after;
}

// Whether the line of n characters at chars is dated; if so, copies its date
// into date.
bool take_if_dated(char *date, const char *chars, size_t n) {
  size_t len = text_length(chars, n);
  if (!is_dated(chars, len))
    return false;
  copy_date(date, chars, len);
  return true;
}

// Takes the date of the last dated line of a run ended by a line feed.
bool take_last_date_of_run(char *date, const char *run, size_t raw_len) {
  size_t len = chars_before_lf(run, raw_len);
  size_t pieces = len > LINE_MAX_CHARS ? (len - LINE_MAX_CHARS - 1) / PIECE_STEP + 1 : 0;
  for (size_t k = pieces + 1; k-- > 0;) {
    size_t at = k * PIECE_STEP;
    size_t n = len - at < LINE_MAX_CHARS ? len - at : LINE_MAX_CHARS;
    if (take_if_dated(date, run + at, n))
      return true;
  }
  return false;
}

// Copies into date the date of the last dated line among the lines of
// [from, lines_end), whole runs each ended by a line feed, and the lines of
// 256 at [lines_end, pieces_end), each followed by the character it lost.
// Returns false, leaving date as it is, if none of them is dated.
bool take_last_date(char *date, const char *from, const char *lines_end, const char *pieces_end) {
  for (const char *piece = pieces_end;
       piece >= lines_end + PIECE_STEP && piece - PIECE_STEP >= from;) {
    piece -= PIECE_STEP;
    if (take_if_dated(date, piece, LINE_MAX_CHARS))
      return true;
  }
  for (const char *end = lines_end; end > from;) {
    const char *lf = end - 1;
    const char *prev = last_lf(from, static_cast<size_t>(lf - from));
    const char *start = prev != nullptr ? prev + 1 : from;
    if (take_last_date_of_run(date, start, static_cast<size_t>(lf - start)))
      return true;
    end = start;
  }
  return false;
}

// Whether the line [start, lf), whose every-line phrases found start at hit
// or later, can go to the tracker as it stands in the block: the tag
// normalisation cannot touch a phrase it reads, there is no zero byte and no
// line of more than 256, and nothing is written into it.
bool is_plain_line(bool block_has_zero, const char *start, const char *lf, const char *hit,
                   uint32_t found, size_t *len) {
  if (hit - start < static_cast<long>(TAG_END_COLUMN) || (found & PHRASE_BIT(PH_FILE_REQUEST)) != 0)
    return false;
  *len = chars_before_lf(start, static_cast<size_t>(lf - start));
  if (*len > LINE_MAX_CHARS)
    return false;
  if (block_has_zero && memchr(start, '\0', *len) != nullptr)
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

// Whether the tracker, given a line's phrases, may read the line of len
// characters at start where it stands: setting its tag changes nothing in it
// (the line is too short to have one, or its tag is "BINK" already), and no
// file request writes into it.
bool reads_as_it_stands(const char *start, size_t len, uint32_t found) {
  if ((found & PHRASE_BIT(PH_FILE_REQUEST)) != 0)
    return false;
  return len < TAG_COLUMN || (len >= TAG_END_COLUMN &&
                              memcmp(start + TAG_COLUMN, "BINK", TAG_END_COLUMN - TAG_COLUMN) == 0);
}

const char *line_start_before(const char *begin, const char *at) {
  const char *prev = last_lf(begin, static_cast<size_t>(at - begin));
  return prev != nullptr ? prev + 1 : begin;
}

const char *line_feed_after(const char *p, const char *end) {
  return static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
}

// The phrases of a marked line that the tracker is to act on, of the set it
// looks for. Byte counts that the scan has read are added here, and the
// tracker is not asked to read them again: adding them is all it does with
// them, and no other step of the line reads the sums.
uint32_t counted_phrases(LogPass *pass, const LineMark *mark, uint32_t wanted) {
  uint32_t found = mark->found & wanted;
  if ((mark->found & MARK_COUNTED) != 0 && (found & PHRASE_BIT(PH_RECEIVED)) != 0) {
    pass->totals.bytes_received += mark->received;
    pass->totals.bytes_sent += mark->sent;
    found &= ~PHRASE_BIT(PH_RECEIVED);
  }
  return found;
}

// The line [start, lf) as the scan marked it, run through the tracker.
// Returns where the next line starts.
const char *pass_marked_line(Block *b, char *buf, const LineMark *mark) {
  LogPass *pass = b->pass;
  char *start = buf + mark->start;
  const char *lf = buf + mark->lf;
  size_t raw_len = mark->lf - mark->start;
  if ((mark->found & MARK_PLAIN) != 0) {
    track_found(&pass->session, &pass->totals, &pass->tally, pass->out, start,
                chars_before_lf(start, raw_len), counted_phrases(pass, mark, EVERY_LINE_PHRASES));
  } else if ((mark->found & MARK_PREPARED) != 0) {
    size_t len = chars_before_lf(start, raw_len);
    if (b->has_zero)
      len = text_length(start, len);
    uint32_t found = counted_phrases(
        pass, mark, pass->session.connected ? CONNECTED_PHRASES : EVERY_LINE_PHRASES);
    char *line = start;
    if (!reads_as_it_stands(start, len, found)) {
      len = prepare_line(&pass->line, start, len);
      line = pass->line.chars;
    }
    track_found(&pass->session, &pass->totals, &pass->tally, pass->out, line, len, found);
  } else {
    size_t quiet_to = pass->session.connected ? 0 : mark->hit - mark->start;
    block_run(b, start, raw_len, true, false, quiet_to);
  }
  return lf + 1;
}

// Runs the tracker over the runs of [buf, lines_end), each ended by a line
// feed; the block's bytes go on to data_end, with the scanner's zero padding
// behind them. Lines that the scan marked are read with what it found; past
// what it scanned, phrases are looked for here.
const char *pass_runs(Block *b, char *buf, const char *lines_end, const char *data_end,
                      const BlockScan *scan) {
  LogPass *pass = b->pass;
  const char *p = buf;
  const LineMark *mark = scan != nullptr ? scan->marks : nullptr;
  const LineMark *marks_end = scan != nullptr ? scan->marks + scan->count : nullptr;
  const char *scanned_to = buf + (scan != nullptr ? scan->scanned_to : 0);
  const char *next_hit = nullptr;  // the next every-line phrase at or after p, if known
  while (p < lines_end) {
    if (p < scanned_to && pass->first_date_taken) {
      while (mark < marks_end && buf + mark->start < p)
        mark++;
      if (!pass->session.connected) {
        // The next line that holds a phrase looked for on every line; those
        // before it change nothing while no call is being decided.
        while (mark < marks_end && (mark->found & (EVERY_LINE_PHRASES | MARK_LONG_RUN)) == 0)
          mark++;
        if (mark == marks_end) {
          p = scanned_to;
          continue;
        }
        p = pass_marked_line(b, buf, mark++);
        continue;
      }
      if (mark < marks_end && buf + mark->start == p && (mark->found & MARK_PREPARED) != 0) {
        p = pass_marked_line(b, buf, mark++);
        continue;
      }
    }
    size_t quiet_to = 0;
    const char *lf;
    if (!pass->session.connected && pass->first_date_taken) {
      // Lines without any phrase looked for on every line change nothing
      // while no call is being decided; they are passed by unread.
      const char *hit =
          next_hit != nullptr && next_hit >= p ? next_hit : find_every_line_phrase(p, data_end);
      if (hit >= lines_end)
        return lines_end;
      p = line_start_before(p, hit);
      lf = line_feed_after(hit, lines_end);
      uint32_t found = every_line_phrases_of_line(hit, lf, data_end, &next_hit);
      size_t len;
      if (is_plain_line(b->has_zero, p, lf, hit, found, &len)) {
        // Nothing is written into such a line, so it is read in place.
        char *line = buf + (p - buf);
        track_found(&pass->session, &pass->totals, &pass->tally, pass->out, line, len, found);
        p = lf + 1;
        continue;
      }
      quiet_to = static_cast<size_t>(hit - p);
    } else {
      lf = line_feed_after(p, lines_end);
    }
    block_run(b, p, static_cast<size_t>(lf - p), true, !pass->first_date_taken, quiet_to);
    p = lf + 1;
  }
  return p;
}

// Appends to the scan the mark of the line [start, lf), whose first phrase
// looked for on every line stands at hit.
LineMark *add_mark(BlockScan *scan, const char *buf, const char *start, const char *lf,
                   const char *hit) {
  LineMark *mark = &scan->marks[scan->count++];
  mark->start = static_cast<uint32_t>(start - buf);
  mark->lf = static_cast<uint32_t>(lf - buf);
  mark->hit = static_cast<uint32_t>(hit - buf);
  return mark;
}

// Marks the line [start, lf) as the tracker will read it (cut at a zero byte,
// its tag set), with the phrases it looks for after a connect and, where no
// file request writes into the line first, its byte counts. A run of more
// than 256 characters is marked to be cut into lines by the tracker. Returns
// whether a call may be being decided on the line after it; connected: on
// this line.
bool mark_prepared_line(BlockScan *scan, const char *buf, const char *start, const char *lf,
                        const char *hit, LineBuffer *line, bool connected) {
  LineMark *mark = add_mark(scan, buf, start, lf, hit);
  size_t raw_len = chars_before_lf(start, static_cast<size_t>(lf - start));
  if (raw_len > LINE_MAX_CHARS) {
    mark->found = MARK_LONG_RUN;
    return true;
  }
  size_t len = prepare_line(line, start, text_length(start, raw_len));
  uint32_t found = scan_phrases(line->chars, len, CONNECTED_PHRASES);
  mark->found = found | MARK_PREPARED;
  if ((found & PHRASE_BIT(PH_RECEIVED)) != 0 && (found & PHRASE_BIT(PH_FILE_REQUEST)) == 0) {
    transfer_counts(line->chars, len, &mark->received, &mark->sent);
    mark->found |= MARK_COUNTED;
  }
  // The tracker's rule for a line after a connect: the call stays undecided
  // on a line that passes over; a connect starts a new one.
  bool undecided = connected && (found & END_OF_CALL_PHRASES) == 0 &&
                   ((found & PASS_OVER_PHRASES) != 0 || len == 0);
  return undecided || (found & PHRASE_BIT(PH_CONNECT)) != 0;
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

size_t prepare_line(LineBuffer *line, const char *chars, size_t len) {
  // Only the characters of this line are ever read: everything behind them
  // in the buffer is cleared.
  memcpy(line->chars, chars, len);
  memset(line->chars + len, 0, SCAN_PADDING);
  // Whatever program wrote the line, its tag reads "BINK"; on a line of 18
  // to 21 characters that lengthens it to 22.
  if (len >= TAG_COLUMN) {
    memcpy(line->chars + TAG_COLUMN, "BINK", TAG_END_COLUMN - TAG_COLUMN);
    if (len < TAG_END_COLUMN)
      len = TAG_END_COLUMN;
  }
  return len;
}

void pass_line(LogPass *pass, const char *chars, size_t n) {
  size_t len = text_length(chars, n);
  capture_date(pass, chars, len);
  process_line(pass, chars, len, 0);
}

size_t complete_lines_end(const char *buf, size_t have, size_t *lines_end) {
  const char *lf = last_lf(buf, have);
  size_t p = lf != nullptr ? static_cast<size_t>(lf - buf) + 1 : 0;
  *lines_end = p;
  size_t held = have > p && (buf[have - 1] == '\r' || buf[have - 1] == CTRL_Z) ? 1 : 0;
  while (have - p >= PIECE_STEP + held)
    p += PIECE_STEP;
  return p;
}

void scan_block(const char *buf, size_t have, size_t end, size_t lines_end, BlockScan *scan,
                LineBuffer *line) {
  scan->count = 0;
  scan->has_zero = memchr(buf, '\0', end) != nullptr;
  scan->has_date = take_last_date(scan->last_date, buf, buf + lines_end, buf + end);
  const char *p = buf;
  const char *stop = buf + lines_end;
  const char *data_end = buf + have;
  const char *next_hit = nullptr;
  // Whether a call may be being decided at p: the block may start in one.
  bool deciding = true;
  while (p < stop && scan->count < scan->mark_room) {
    if (deciding) {
      const char *lf = line_feed_after(p, stop);
      deciding = mark_prepared_line(scan, buf, p, lf, p, line, true);
      p = lf + 1;
      continue;
    }
    const char *hit =
        next_hit != nullptr && next_hit >= p ? next_hit : find_every_line_phrase(p, data_end);
    if (hit >= stop) {
      p = stop;
      break;
    }
    const char *start = line_start_before(p, hit);
    const char *lf = line_feed_after(hit, stop);
    uint32_t found = every_line_phrases_of_line(hit, lf, data_end, &next_hit);
    size_t len;
    if (is_plain_line(scan->has_zero, start, lf, hit, found, &len)) {
      LineMark *mark = add_mark(scan, buf, start, lf, hit);
      mark->found = found | MARK_PLAIN;
      if ((found & PHRASE_BIT(PH_RECEIVED)) != 0) {
        transfer_counts(start, len, &mark->received, &mark->sent);
        mark->found |= MARK_COUNTED;
      }
      deciding = (found & PHRASE_BIT(PH_CONNECT)) != 0;
    } else {
      // Read as the tracker will read it: its phrases may differ from
      // those of the raw run.
      deciding = mark_prepared_line(scan, buf, start, lf, hit, line, false);
    }
    p = lf + 1;
  }
  scan->scanned_to = static_cast<size_t>(p - buf);
}

void pass_block(LogPass *pass, char *buf, size_t have, size_t end, size_t lines_end,
                const BlockScan *scan) {
  Block b = {pass, scan != nullptr ? scan->has_zero : memchr(buf, '\0', end) != nullptr, buf};
  const char *p = pass_runs(&b, buf, buf + lines_end, buf + have, scan);
  // The pieces of 256 of a long run that goes on into the next block.
  while (p < buf + end) {
    bool with_date = !pass->first_date_taken;
    block_line(&b, p, LINE_MAX_CHARS, with_date, 0);
    p += PIECE_STEP;
    if (with_date)
      b.dated_to = p;
  }
  if (!pass->first_date_taken || b.dated_to >= p)
    return;
  if (scan != nullptr && b.dated_to == buf) {
    if (scan->has_date)
      memcpy(pass->totals.last_date, scan->last_date, sizeof scan->last_date);
    return;
  }
  const char *from = b.dated_to;
  take_last_date(pass->totals.last_date, from, buf + lines_end < from ? from : buf + lines_end, p);
}

void pass_last_block(LogPass *pass, char *buf, size_t have) {
  // A Ctrl-Z in the file's last byte is not part of it.
  if (have > 0 && buf[have - 1] == CTRL_Z)
    have--;
  memset(buf + have, 0, SCAN_PADDING);
  Block b = {pass, memchr(buf, '\0', have) != nullptr, buf};
  const char *lf = last_lf(buf, have);
  const char *lines_end = lf != nullptr ? lf + 1 : buf;
  const char *p = pass_runs(&b, buf, lines_end, buf + have, nullptr);
  if (pass->first_date_taken && b.dated_to < p)
    take_last_date(pass->totals.last_date, b.dated_to, p, p);
  // The last piece of the log comes after every line whose date was left
  // for later, so its date is taken as it is read.
  block_run(&b, p, static_cast<size_t>(buf + have - p), false, true, 0);
}

bool read_log(ByteSource *source, LogPass *pass) {
  PassShape shape = default_pass_shape();
  return read_log_shaped(source, pass, &shape);
}
