#include "analysis/session_tracker.h"

#include <cstring>

#include "analysis/phrase_scan.h"

namespace {

const size_t MESSAGE_COLUMN = 23;       // where the message text starts
const size_t CONNECT_INFO_COLUMN = 31;  // the text after "Connect " at column 23
const size_t REQUEST_MARK_COLUMN = 36;  // set to "(" on a "File Request" line
const size_t REQUEST_NAME_COLUMN = 37;  // where the requested name starts

// One of the tracker's own texts, its length known where it is written.
template <size_t N>
void put_text(ReportSink *out, const char (&text)[N]) {
  sink_put(out, text, N - 1);
}

// The value of a byte count token: blanks, an optional sign, decimal digits;
// no digits give 0. The value wraps modulo 2^64, and a negative one subtracts.
uint64_t token_value(const char *p, const char *end) {
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    p++;
  }
  uint64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++)
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  return negative ? 0 - value : value;
}

// The count in the word after the first occurrence of keyword ("2/41250" in
// "Received: 2/41250"): what follows the word's first "/". A word without
// "/", or a line without the keyword, gives 0.
uint64_t count_after(const char *line, size_t len, const char *keyword, size_t keyword_len) {
  long at = find_text(line, len, keyword, keyword_len);
  if (at < 0)
    return 0;
  size_t start = static_cast<size_t>(at) + keyword_len;
  while (start < len && line[start] == ' ')
    start++;
  size_t stop = start;
  while (stop < len && line[stop] != ' ')
    stop++;
  const char *slash = static_cast<const char *>(memchr(line + start, '/', stop - start));
  if (slash == nullptr)
    return 0;
  return token_value(slash + 1, line + stop);
}

void print_session_line(SessionState *state, AddressTally *tally, ReportSink *out, const char *line,
                        size_t len) {
  if (state->direction == CALL_INCOMING)
    put_text(out, "\nConnection from ");
  else
    put_text(out, "\nConnected to ");
  if (len > MESSAGE_COLUMN)
    sink_put_log_text(out, line + MESSAGE_COLUMN, len - MESSAGE_COLUMN);
  put_text(out, " at ");
  sink_puts_log_text(out, state->connect_info);
  if (state->queue != nullptr)
    queue_address(state->queue, line, len);
  else
    tally_record(tally, line, len);
}

// The line after a connect: it ends the call, is passed over, or decides it.
void decide_call(SessionState *state, LogTotals *totals, AddressTally *tally, ReportSink *out,
                 const char *line, size_t len, uint32_t found) {
  uint32_t ends = found & END_OF_CALL_PHRASES;
  if (ends != 0) {
    totals->nulls += static_cast<uint32_t>(__builtin_popcount(ends));
    state->connected = false;
    state->direction = CALL_NONE;
    return;
  }
  if ((found & PASS_OVER_PHRASES) != 0 || len == 0)
    return;
  state->connected = false;
  if ((found & NULL_CALL_PHRASES) != 0)
    totals->nulls++;
  else if ((found & NO_SESSION_PHRASES) == 0)
    print_session_line(state, tally, out, line, len);
  state->direction = CALL_NONE;
}

void take_connect_info(SessionState *state, const char *line, size_t len) {
  size_t n = len > CONNECT_INFO_COLUMN ? len - CONNECT_INFO_COLUMN : 0;
  memcpy(state->connect_info, line + CONNECT_INFO_COLUMN, n);
  state->connect_info[n] = '\0';
}

// Counts a file request and prints its line. Column 36 becomes "(" for the
// rest of the line's steps; on a line of exactly 36 characters that lengthens
// the line by one. Returns whether the line changed (on most it already holds
// the "(" there).
bool take_file_request(LogTotals *totals, ReportSink *out, char *line, size_t *len) {
  totals->freqs++;
  bool changed = false;
  if (*len >= REQUEST_MARK_COLUMN) {
    changed = *len == REQUEST_MARK_COLUMN || line[REQUEST_MARK_COLUMN] != '(';
    line[REQUEST_MARK_COLUMN] = '(';
    if (*len == REQUEST_MARK_COLUMN)
      *len = REQUEST_MARK_COLUMN + 1;
  }
  const char *name = line + REQUEST_NAME_COLUMN;
  size_t n = 0;
  if (*len > REQUEST_NAME_COLUMN) {
    const char *close = static_cast<const char *>(memchr(name, ')', *len - REQUEST_NAME_COLUMN));
    n = close != nullptr ? static_cast<size_t>(close - name) : *len - REQUEST_NAME_COLUMN;
  }
  put_text(out, "\n \xC0\xC4 File Request of ");
  sink_put_log_text(out, name, n);
  return changed;
}

}  // namespace

void session_init(SessionState *state) { memset(state, 0, sizeof *state); }

void transfer_counts(const char *line, size_t len, uint64_t *received, uint64_t *sent) {
  *received = count_after(line, len, "Received:", 9);
  *sent = count_after(line, len, "Sent:", 5);
}

void track_line(SessionState *state, LogTotals *totals, AddressTally *tally, ReportSink *out,
                char *line, size_t len, size_t quiet_to) {
  uint32_t found;
  if (state->connected)
    found = scan_phrases(line, len, CONNECTED_PHRASES);
  else if (quiet_to < len)
    found = scan_phrases(line + quiet_to, len - quiet_to, EVERY_LINE_PHRASES);
  else
    found = 0;
  track_found(state, totals, tally, out, line, len, found);
}

void track_found(SessionState *state, LogTotals *totals, AddressTally *tally, ReportSink *out,
                 char *line, size_t len, uint32_t found) {
  if (state->connected)
    decide_call(state, totals, tally, out, line, len, found);

  if (found & PHRASE_BIT(PH_RING))
    state->direction = CALL_INCOMING;
  if (found & PHRASE_BIT(PH_DIALING))
    state->direction = CALL_OUTGOING;
  if (found & PHRASE_BIT(PH_CONNECT)) {
    state->connected = true;
    if (state->direction == CALL_INCOMING)
      totals->calls_in++;
    else
      totals->calls_out++;
    take_connect_info(state, line, len);
  }
  if (found & PHRASE_BIT(PH_FILE_REQUEST)) {
    // The later steps read the line with its "(": they look again for
    // their phrases, unless it was there already.
    if (take_file_request(totals, out, line, &len)) {
      const uint32_t later = PHRASE_BIT(PH_RECEIVED) | PHRASE_BIT(PH_SPAWNING_BBS);
      found = (found & ~later) | scan_phrases(line, len, later);
    }
  }
  if (found & PHRASE_BIT(PH_RECEIVED)) {
    uint64_t received, sent;
    transfer_counts(line, len, &received, &sent);
    totals->bytes_received += received;
    totals->bytes_sent += sent;
  }
  if (found & PHRASE_BIT(PH_SPAWNING_BBS))
    totals->to_bbs++;
}
