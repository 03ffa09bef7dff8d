// Reading the log into lines and the per-line frame of the analysis.
//
// A line is at most 256 characters. A carriage return directly before a line
// feed is dropped; any other one stays in the line. A longer run of characters
// is cut into lines of 256, and the 257th character of each is lost. What
// follows the last line feed is a line only if it is a full 256 characters;
// a Ctrl-Z that is the very last byte of the file is not part of the log.
// A zero byte inside a line ends it for every later step.
//
// Every line then has its date taken (columns 2-7 of a line holding a colon),
// its program tag (columns 18-21) set to "BINK", and goes to the session
// tracker.
#ifndef QUORVEL_LOG_READER_H
#define QUORVEL_LOG_READER_H

#include <cstddef>

#include "analysis/address_tally.h"
#include "analysis/analysis.h"
#include "analysis/byte_source.h"
#include "analysis/phrase_scan.h"
#include "analysis/report_sink.h"
#include "analysis/session_tracker.h"

const size_t LINE_MAX_CHARS = 256;
const size_t READ_BLOCK_SIZE = 1 << 16;

// The one buffer that holds the current line: its characters, then zero
// bytes, at least a terminator and the phrase scanner's padding.
struct LineBuffer {
  char chars[LINE_MAX_CHARS + SCAN_PADDING];
};

// Everything the pass keeps while it reads.
struct LogPass {
  LogTotals totals;
  SessionState session;
  AddressTally tally;
  ReportSink *out;
  bool first_date_taken;
  LineBuffer line;
};

void pass_init(LogPass *pass, ReportSink *out);

// One line as read (n <= 256 characters, possibly holding zero bytes): date
// capture, tag normalisation, then the session tracker.
void pass_line(LogPass *pass, const char *chars, size_t n);

// Reads the whole source through pass_line. Lines that cannot change any
// counter or the call state are only looked at for their date. Returns false
// if a read failed; the lines read before it have been processed, as at the
// end of input.
bool read_log(ByteSource *source, LogPass *pass);

#endif
