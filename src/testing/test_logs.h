// What the tests and the fuzz target share: the analysis run on bytes in
// memory along every path it has, the same report made from the reference
// reader's lines handed straight to the tracker, and log lines built in the
// fixed-column layout.
#ifndef QUORVEL_TESTING_TEST_LOGS_H
#define QUORVEL_TESTING_TEST_LOGS_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "counters.h"
#include "input.h"
#include "output.h"
#include "phrase_scan.h"
#include "report_writer.h"
#include "testing/reference_reader.h"

// One way of running the pass: the scanner's engine, the reader with or
// without its skip over the lines that cannot matter, the tracker with or
// without the reader's marks, and the terminal-safe copy's engine. The
// program's own way has both.
struct PassPath {
  const char *name;
  ScanEngine engine;
  bool skip_quiet_lines;
  bool mark_lines;
  CopyEngine copy;
};

// Every path this processor can run, the plain one first and the program's
// own (the fastest engines, both fast paths) last.
std::vector<PassPath> every_pass_path();

// The pass along path: the program's own ways by analyze() itself, the
// others by its steps with the skip or the marks left out. The address
// tally draws its key.
int analyze_along(const PassPath &path, Input &log, std::string_view name, Output &out,
                  ReportWriter &report, const CounterTables &tables = {});

// The scanner's engines this processor can run, the scalar one first.
std::vector<ScanEngine> scan_engines();
const char *name_of(ScanEngine engine);

// The report of analyze on log, from "Please wait..." to the end of the
// address table, with the input handing out at most max_read bytes per
// read (0: everything at once).
std::string report_of(const std::string &log, size_t max_read = 0,
                      const PassPath &path = every_pass_path().back());

// The lines the line reader gives for log by next() alone, with the scanner's
// engine, the input handing out at most max_read bytes per read, and the
// runs that first_piece_only picks read as their first piece, in the
// reference reader's form.
std::vector<ReferenceLine> reader_lines(const std::string &log, ScanEngine engine,
                                        size_t max_read = 0,
                                        FirstPieceOnly first_piece_only = nullptr);

// The text report of analyze on log as report_of makes it, with the
// tables asked for after the address table.
std::string tables_report_of(const std::string &log, const CounterTables &tables,
                             size_t max_read = 0, const PassPath &path = every_pass_path().back());

// The JSON document of a run on log named path: what the program writes
// for it, from its "{" to its last line feed.
std::string json_report_of(const std::string &log, size_t max_read = 0,
                           const PassPath &path = every_pass_path().back(),
                           const char *log_name = "test.log");

// The report that the tracker makes of these lines, with no reader.
std::string lines_report_of(const std::vector<std::string> &lines);

// The report of the reference reader's lines of log.
std::string reference_report_of(const std::string &log);

// A log line in the fixed-column layout: flag, date (columns 2-7), time,
// program tag (columns 18-21) and the message from column 23.
std::string log_line(const std::string &message, const char *date = "14 Jun",
                     const char *tag = "BINK");

// The log made of lines, each ended by a line feed.
std::string log_of(std::initializer_list<std::string> lines);

// The size of the line reader's block, the most it reads at once: what it
// asks for in its first read.
size_t reader_block_size();

// A line of exactly n characters that holds no phrase: a log line (dated)
// or a line without a colon (undated), numbered.
std::string quiet_line(size_t n, bool dated, size_t number);

// A log whose bytes from at on are tail, after quiet lines, dated and
// undated, whose lengths are chosen so that tail starts exactly there: a
// tail placed across the end of a block of the reader, or of a 64-byte word
// of its marks.
std::string log_with_tail_at(size_t at, const std::string &tail);

// The bytes of the file at path; empty if it cannot be read.
std::string file_text(const std::string &path);

// The closing part of a report: the totals header and line.
std::string totals_block(const char *first, const char *last, int in, int out, int bbs, int nulls,
                         unsigned freqs, unsigned kb_sent, unsigned kb_received);

#endif
