// The report's destination: a buffered byte sink that hands its bytes to a
// write function (the program's platform edge fills it in for standard
// output) or collects them in a string, and remembers the first failed write
// so that the front end can refuse to report success.
#ifndef QUORVEL_REPORT_SINK_H
#define QUORVEL_REPORT_SINK_H

#include <cstddef>
#include <string>

const size_t SINK_BUFFER_SIZE = 1 << 16;

struct ReportSink {
  // Writes all len bytes; returns 0, or the errno value of the failed write.
  int (*write)(void *context, const char *data, size_t len);
  // Writes a name from the command line (a path) so that the destination
  // shows it as it was typed; null when its bytes go out as they are.
  int (*write_name)(void *context, const char *name);
  void *context;
  int error;   // errno of the first failed write, 0 while all went well
  size_t len;  // bytes waiting in buf
  char buf[SINK_BUFFER_SIZE];
};

void sink_init(ReportSink *out, int (*write)(void *, const char *, size_t), void *context);
void sink_init_mem(ReportSink *out, std::string *mem);

// The program's own texts, written as they stand.
void sink_put(ReportSink *out, const char *text, size_t len);
void sink_puts(ReportSink *out, const char *text);
// printf-style formatting for report rows; the result is written unfiltered.
void sink_printf(ReportSink *out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Text that comes from the log, and so possibly from a remote system: every
// byte below 0x20 other than TAB, and 0x7F, is shown as "?" so that it cannot
// drive the user's terminal. Bytes 0x80 and above pass unchanged.
void sink_put_log_text(ReportSink *out, const char *text, size_t len);
void sink_puts_log_text(ReportSink *out, const char *text);

// A name from the command line: written by the sink's name writer if it has
// one (after what is buffered), else as it stands.
void sink_put_name(ReportSink *out, const char *name);

// Writes out what is buffered. Returns false if any write so far failed.
bool sink_flush(ReportSink *out);

#endif
