/*
 * Logs held in memory, or lines already split, are run through the analysis and the report is
 * collected in a string. The sinks and passes are static and set up anew on each call, so a helper
 * must not run on two threads at once. The reference reader splits the log by itself and hands its
 * lines to the line-based helper, which gives the other readers something independent to be
 * compared with.
 */
#include "analysis/test_support.h"

#include <cstdio>
#include <cstring>

#include "analysis/address_tally.h"
#include "analysis/analysis.h"
#include "analysis/log_reader.h"
#include "analysis/totals_report.h"

std::string report_of(const std::string &log, size_t max_read) {
  std::string text;
  static ReportSink out;
  sink_init_mem(&out, &text);
  ByteSource source;
  source_init_mem(&source, log.data(), log.size(), max_read);
  analyze_source(&source, "test.log", &out);
  // Text still in the sink's buffer is missing from the string until this flush.
  sink_flush(&out);
  return text;
}

std::string shaped_report_of(const std::string &log, unsigned workers, size_t block_size,
                             size_t marks_per_block, size_t max_read) {
  std::string text;
  static ReportSink out;
  static LogPass pass;
  sink_init_mem(&out, &text);
  ByteSource source;
  source_init_mem(&source, log.data(), log.size(), max_read);
  PassShape shape = {workers, block_size, marks_per_block};
  // This path does not go through analyze_source, so the opening text and the closing blocks are
  // written here, in report order.
  sink_puts(&out, "\nPlease wait...\n");
  pass_init(&pass, &out);
  read_log_shaped(&source, &pass, &shape);
  print_totals(&pass.totals, &out);
  tally_print_and_release(&pass.tally, &pass.totals, &out);
  sink_flush(&out);
  return text;
}

std::string lines_report_of(const std::vector<std::string> &lines) {
  std::string text;
  static ReportSink out;
  static LogPass pass;
  sink_init_mem(&out, &text);
  sink_puts(&out, "\nPlease wait...\n");
  pass_init(&pass, &out);
  for (const std::string &line : lines)
    pass_line(&pass, line.data(), line.size());
  print_totals(&pass.totals, &out);
  tally_print_and_release(&pass.tally, &pass.totals, &out);
  sink_flush(&out);
  return text;
}

std::string reference_report_of(const std::string &log) {
  std::vector<std::string> lines;
  const size_t n = log.size();
  std::string line;
  for (size_t i = 0;; i++) {
    // Text-mode reading: a CR directly before a LF is dropped, and a Ctrl-Z
    // in the last byte ends the input.
    bool at_end = i >= n || (i == n - 1 && log[i] == 0x1A);
    // The CR is skipped before the length check, so a full line ended by CR LF loses nothing and
    // gives no extra line.
    if (!at_end && log[i] == '\r' && i + 1 < n && log[i + 1] == '\n')
      continue;
    // A full line is handed over when the next character arrives, and that character is dropped
    // unless it is the line feed. At the end of input a shorter line without a line feed is not
    // handed over: "a\nb" gives only "a".
    if ((!at_end && log[i] == '\n') || line.size() == LINE_MAX_CHARS) {
      lines.push_back(line);
      line.clear();
    } else if (!at_end) {
      line += log[i];
    }
    if (at_end)
      break;
  }
  return lines_report_of(lines);
}

// The message starts at column 23 only with a six-character date and a four-character tag.
std::string log_line(const std::string &message, const char *date, const char *tag) {
  return std::string("+ ") + date + " 10:00:00 " + tag + " " + message;
}

std::string log_of(std::initializer_list<std::string> lines) {
  std::string log;
  for (const std::string &line : lines)
    log += line + "\n";
  return log;
}

std::string totals_block(const char *first, const char *last, int in, int out, int bbs, int nulls,
                         unsigned freqs, unsigned kb_sent, unsigned kb_received) {
  char row[256];
  // The widths repeat those of print_totals, and KB sent comes before KB received.
  snprintf(row, sizeof row, "\n%s to %s   %6d     %6d  %6d  %6d  %6u%8uk%8uk", first, last, in, out,
           bbs, nulls, freqs, kb_sent, kb_received);
  return "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec." +
         std::string(row);
}
