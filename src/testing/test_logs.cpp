/*
 * Runs the log analysis on bytes held in memory and returns its report as a string, so that one
 * log can be compared across scan engines, fast paths and read sizes. The report builders wrap the
 * log in a MemoryInput and a StringOutput and hand both to analyze_along(), which either calls
 * analyze() or puts the pass together from its parts. lines_report_of() goes round the line reader
 * and feeds the tracker directly, giving a result to compare with. The other helpers build lines
 * and logs of exact lengths and the expected totals text. No state is kept between calls.
 */
#include "testing/test_logs.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "analysis.h"
#include "binkd_line.h"
#include "counters.h"
#include "input.h"
#include "json_report.h"
#include "line_reader.h"
#include "log_pass.h"
#include "phrase_scan.h"
#include "report.h"
#include "testing/reference_reader.h"

// The order matters: the report builders take back() as their default path, so a new entry must
// not go after the one with the fastest engine and both fast paths.
std::vector<PassPath> every_pass_path() {
  std::vector<PassPath> paths = {
      {"plain", ScanEngine::SCALAR, false, false, CopyEngine::SCALAR},
      {"scalar, marked lines", ScanEngine::SCALAR, false, true, CopyEngine::SCALAR},
      {"scalar, skipping", ScanEngine::SCALAR, true, false, CopyEngine::SCALAR},
      {"scalar, skipping, marked lines", ScanEngine::SCALAR, true, true, CopyEngine::SCALAR},
  };
  // The vector engines only where the processor has them: the scanner
  // would stop on an unknown instruction, and the copy falls back to the
  // scalar rule.
  const CopyEngine copy = fastest_copy_engine();
  if (fastest_scan_engine() != ScanEngine::SCALAR) {
    paths.push_back({"vector", ScanEngine::VECTOR, false, false, copy});
    paths.push_back({"vector, marked lines", ScanEngine::VECTOR, false, true, copy});
    paths.push_back({"vector, skipping", ScanEngine::VECTOR, true, false, copy});
    paths.push_back({"vector, skipping, marked lines", ScanEngine::VECTOR, true, true, copy});
  }
  // The wide engine differs from the vector one in its marks alone: the
  // line feeds that every path reads lines by, and the phrase marks that
  // the skip and the tracker use.
  if (fastest_scan_engine() == ScanEngine::WIDE_VECTOR) {
    paths.push_back({"wide", ScanEngine::WIDE_VECTOR, false, false, copy});
    paths.push_back({"wide, skipping, marked lines", ScanEngine::WIDE_VECTOR, true, true, copy});
  }
  return paths;
}

namespace {

// The line reader as a pass along path reads it: without its skip, or with
// lines that have no marks, so that the tracker looks at the whole line.
class LinesAlong {
 public:
  LinesAlong(LineReader &reader, const PassPath &path) : reader_(reader), path_(path) {}

  LineReader::Skipped skip_lines_without(PhraseSet wanted, DatedStop until) {
    // A default Skipped leaves the reader where it is, so the lines come through next() instead.
    return path_.skip_quiet_lines ? reader_.skip_lines_without(wanted, until)
                                  : LineReader::Skipped();
  }
  bool next(LogLine *line) {
    if (!reader_.next(line))
      return false;
    // Rebuilding MarkedText from the text alone drops the marks the reader had set and keeps the
    // line itself.
    if (!path_.mark_lines)
      line->marked = MarkedText{line->marked.text};
    return true;
  }
  bool read_failed() const { return reader_.read_failed(); }

 private:
  LineReader &reader_;
  const PassPath &path_;
};

}  // namespace

// path.copy is not used here: the copy engine belongs to out, so the caller must have built out
// with it.
int analyze_along(const PassPath &path, Input &log, std::string_view name, Output &out,
                  ReportWriter &report, const CounterTables &tables) {
  PassSettings settings;
  settings.engine = path.engine;
  settings.tables = tables;
  if (path.skip_quiet_lines && path.mark_lines)
    return analyze(log, name, out, report, settings);
  report.please_wait();
  PhraseScanner scanner(path.engine);
  Counters counters(tables);
  LogPass pass(scanner, counters, report);
  // The reader and the pass share one scanner, so the line marks and the tracker's own scan come
  // from the same engine.
  LineReader reader(log, scanner, is_binkd_line);
  LinesAlong lines(reader, path);
  return read_log(lines, pass, counters, report, out, name);
}

std::vector<ScanEngine> scan_engines() {
  std::vector<ScanEngine> engines = {ScanEngine::SCALAR};
  // Where WIDE_VECTOR is the fastest, this test holds too, and the list becomes scalar, vector,
  // wide.
  if (fastest_scan_engine() != ScanEngine::SCALAR)
    engines.push_back(ScanEngine::VECTOR);
  if (fastest_scan_engine() == ScanEngine::WIDE_VECTOR)
    engines.push_back(ScanEngine::WIDE_VECTOR);
  return engines;
}

const char *name_of(ScanEngine engine) {
  switch (engine) {
    case ScanEngine::SCALAR: return "scalar";
    case ScanEngine::VECTOR: return "vector";
    case ScanEngine::WIDE_VECTOR: return "wide";
  }
  return "?";
}

std::string report_of(const std::string &log, size_t max_read, const PassPath &path) {
  MemoryInput input(log, max_read);
  StringOutput out(path.copy);
  Report report(out);
  analyze_along(path, input, "test.log", out, report);
  return out.text();
}

std::vector<ReferenceLine> reader_lines(const std::string &log, ScanEngine engine, size_t max_read,
                                        FirstPieceOnly first_piece_only) {
  MemoryInput input(log, max_read);
  PhraseScanner scanner(engine);
  LineReader reader(input, scanner, first_piece_only);
  std::vector<ReferenceLine> lines;
  LogLine line;
  // The text is copied because line.marked.text is only a view, and the next call fills line
  // again.
  while (reader.next(&line))
    lines.push_back({std::string(line.marked.text), line.later_piece});
  return lines;
}

std::string tables_report_of(const std::string &log, const CounterTables &tables, size_t max_read,
                             const PassPath &path) {
  MemoryInput input(log, max_read);
  StringOutput out(path.copy);
  Report report(out);
  analyze_along(path, input, "test.log", out, report, tables);
  return out.text();
}

std::string json_report_of(const std::string &log, size_t max_read, const PassPath &path,
                           const char *log_name) {
  MemoryInput input(log, max_read);
  StringOutput out(path.copy);
  JsonReport report(out, "0.0-test");
  report.checking_file(log_name);
  CounterTables tables;
  tables.nodes = tables.days = true;
  // The pass's return value goes into the document last, so the text is taken only after this
  // call.
  report.error_level(analyze_along(path, input, log_name, out, report, tables));
  return out.text();
}

std::string lines_report_of(const std::vector<std::string> &lines) {
  StringOutput out(CopyEngine::SCALAR);
  Report report(out);
  report.please_wait();
  PhraseScanner scanner(ScanEngine::SCALAR);
  Counters counters;
  LogPass pass(scanner, counters, report);
  for (const std::string &line : lines) {
    // The tracker reads the line with the scanner's padding behind it.
    std::string padded = line + std::string(SCAN_PADDING, '\0');
    LogLine text;
    // The view ends at line.size(), so the padding can be read but is not part of the line.
    text.marked.text = std::string_view(padded.data(), line.size());
    pass.track(text);
  }
  report.end_of_pass(counters);
  return out.text();
}

std::string reference_report_of(const std::string &log) {
  // is_binkd_line is also what analyze_along() gives the line reader, so both sides shorten the
  // same overlong runs.
  return lines_report_of(reference_lines(log, is_binkd_line));
}

std::string log_line(const std::string &message, const char *date, const char *tag) {
  // Nothing pads or cuts the parts: six characters of date put the time at column 9, and four of
  // tag put the message at 23. Other lengths shift what follows.
  return std::string("+ ") + date + " 10:00:00 " + tag + " " + message;
}

std::string log_of(std::initializer_list<std::string> lines) {
  std::string log;
  for (const std::string &line : lines)
    log += line + "\n";
  return log;
}

size_t reader_block_size() {
  class AskedFor : public Input {
   public:
    long read(char *, size_t cap) override {
      asked = cap;
      // Zero bytes end the input at once, so next() returns with the requested size left in asked.
      return 0;
    }
    size_t asked = 0;
  };
  AskedFor input;
  PhraseScanner scanner(ScanEngine::SCALAR);
  LineReader reader(input, scanner);
  LogLine line;
  reader.next(&line);
  return input.asked;
}

std::string quiet_line(size_t n, bool dated, size_t number) {
  std::string line = dated ? log_line("quiet " + std::to_string(number) + " ") : "undated ";
  while (line.size() < n)
    line += static_cast<char>('a' + line.size() % 26);
  // Cuts the line when its fixed opening is already longer than n; the loop above then adds
  // nothing.
  line.resize(n);
  return line;
}

std::string log_with_tail_at(size_t at, const std::string &tail) {
  std::string log;
  for (size_t i = 0; log.size() < at; i++) {
    size_t left = at - log.size();
    // A line takes n + 1 bytes. With more than 200 left, n is 40 to 189, so at least 11 bytes
    // remain; otherwise left - 1 fills the gap exactly. For at = 300 the lines take 41, 78 and 181
    // bytes.
    size_t n = left > 200 ? 40 + i * 37 % 150 : left - 1;
    log += quiet_line(n, i % 3 != 0, i) + "\n";
  }
  return log + tail;
}

std::string totals_block(const char *first, const char *last, int in, int out, int bbs, int nulls,
                         unsigned freqs, unsigned kb_sent, unsigned kb_received) {
  char row[256];
  // The widths are minimums: a wider number pushes the later columns right.
  snprintf(row, sizeof row, "\n%s to %s   %6d     %6d  %6d  %6d  %6u%8uk%8uk", first, last, in, out,
           bbs, nulls, freqs, kb_sent, kb_received);
  return "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec." +
         std::string(row);
}

std::string file_text(const std::string &path) {
  // Binary mode keeps CR LF pairs and Ctrl-Z as they are in the file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
