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
#include <cstdint>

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

// The line as the tracker reads it: the first len characters of chars (none
// of them a zero byte) copied into line, zero bytes behind them, and the
// program tag at columns 18-21 set to "BINK". Returns the line's length,
// which the tag lengthens to 22 on a line of 18 to 21 characters.
size_t prepare_line(LineBuffer *line, const char *chars, size_t len);

// Reads the whole source through pass_line. Lines that cannot change any
// counter or the call state are only looked at for their date. Returns false
// if a read failed; the lines read before it have been processed, as at the
// end of input.
bool read_log(ByteSource *source, LogPass *pass);

// How a pass is spread over threads. With no workers the calling thread
// reads, scans and tracks each block in turn; with workers, one thread reads
// blocks of block_size bytes in order, the workers scan them ahead of the
// tracker (up to marks_per_block lines each), and the calling thread runs the
// tracker over them in file order, so the report is the same either way.
struct PassShape {
  unsigned workers;
  size_t block_size;
  size_t marks_per_block;
};

// The shape read_log uses on this machine.
PassShape default_pass_shape();

bool read_log_shaped(ByteSource *source, LogPass *pass, const PassShape *shape);

// The steps of the pass over one block, for the reader and its threads.
//
// A block holds whole lines: it starts where a line starts, and what follows
// its last complete line waits for the next block.

const char CTRL_Z = 0x1A;

// Where the complete lines of buf[0, have) end, when more input may follow:
// after the last line feed, then after every piece of 256 characters and the
// one it lost (a carriage return or Ctrl-Z as the last byte waits, since the
// next byte tells whether it is a character). *lines_end: after the last
// line feed, or 0.
size_t complete_lines_end(const char *buf, size_t have, size_t *lines_end);

// A line that the scan of a block marked for the tracker: a run of
// characters from start to its line feed, as offsets in the block.
struct LineMark {
  uint32_t start;
  uint32_t lf;
  uint32_t hit;       // where its first phrase looked for on every line starts
  uint32_t found;     // phrase bits, one of the kinds below, and MARK_COUNTED
  uint64_t received;  // with MARK_COUNTED: the line's byte counts
  uint64_t sent;
};

// found: the phrases looked for on every line; the line is read in place.
const uint32_t MARK_PLAIN = 1u << 28;
// found: every phrase that matters after a connect, looked for in the line
// as the tracker reads it (cut at a zero byte, its tag set to "BINK").
const uint32_t MARK_PREPARED = 1u << 29;
// A run of more than 256 characters: the tracker reads its pieces itself.
const uint32_t MARK_LONG_RUN = 1u << 30;
// A transfer summary line whose byte counts the scan has read.
const uint32_t MARK_COUNTED = 1u << 27;

// What a scan of a block's complete lines found ahead of the tracker. Not
// knowing whether a call is being decided when the block starts, it marks
// every line that has a phrase looked for on every line, and every line that
// a call may be decided on: from the block's start, and after each connect,
// up to the line that decides the call.
struct BlockScan {
  LineMark *marks;
  size_t mark_room;
  size_t count;
  size_t scanned_to;  // the marks cover every line before this offset
  bool has_zero;      // a zero byte occurs in the block
  bool has_date;      // a line of the block is dated; its date is last_date
  char last_date[7];
};

// A block is buf[0, have), with the scanner's zero padding behind it; its
// complete lines are buf[0, end), and its last line feed ends at lines_end.

// Scans the complete lines of a block into scan, using line as scratch space.
void scan_block(const char *buf, size_t have, size_t end, size_t lines_end, BlockScan *scan,
                LineBuffer *line);

// Runs the tracker over the complete lines of a block, using what scan found
// (nullptr: nothing scanned ahead).
void pass_block(LogPass *pass, char *buf, size_t have, size_t end, size_t lines_end,
                const BlockScan *scan);

// The last block: everything from the last complete line to the end of
// input, at most 258 bytes, with the scanner's padding behind it.
void pass_last_block(LogPass *pass, char *buf, size_t have);

#endif
