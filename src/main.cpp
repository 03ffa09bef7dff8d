// quorvel: call statistics from a FidoNet mailer's activity log.
//
// The front end: banner, command line echo, the check that the log opens,
// the analysis, and the ErrorLevel, which is printed and becomes the exit
// status (255 for -1).
#include <cstdio>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/byte_source.h"
#include "analysis/report_sink.h"
#include "platform.h"

namespace {

OutputFile stdout_file;
ReportSink out;

}  // namespace

// Prints the check and tells whether the log at path opens for reading. The
// open descriptor is handed on in *fd for the analysis: opening a FIFO a
// second time would lose the writer that the first open met.
int f_exist(const char *path, int *fd) {
  sink_puts(&out, "\nChecking file ");
  sink_put_name(&out, path);
  *fd = platform_open_log(path);
  return *fd >= 0 ? 1 : 0;
}

// The pass over the log at path, already opened as fd by f_exist, into the
// report, on as many cores as the process may use. The descriptor is closed
// before the address table is printed.
int analyze(const char *path, int fd, ReportSink *report) {
  analysis_use_cores(platform_usable_cores());
  ByteSource source;
  source_init(&source, platform_read, platform_close, &fd);
  return analyze_source(&source, path, report);
}

int main(int argc, char **argv) {
  platform_arguments(&argc, &argv);
  platform_report_to_stdout(&out, &stdout_file);
  sink_puts(&out, "\nQuorvel v1.2");
  sink_puts(&out, "\nAuthor: the Quorvel developers");
  sink_puts(&out, "\n\nCommand Line = ");
  for (int i = 0; i < argc; i++) {
    sink_put_name(&out, argv[i]);
    sink_puts(&out, " ");
  }

  int error_level;
  int fd = -1;
  if (argc <= 1) {
    sink_puts(&out, "\nToo few parameters.");
    sink_puts(&out, "\nUsage: quorvel <file_log>");
    error_level = 1;
  } else if (f_exist(argv[1], &fd) == 1) {
    error_level = analyze(argv[1], fd, &out);
  } else {
    sink_puts(&out, "\nFile '");
    sink_put_name(&out, argv[1]);
    sink_puts(&out, "' does not exist.");
    error_level = -1;
  }
  sink_printf(&out, "\n\nErrorLevel = %i\n", error_level);

  if (!sink_flush(&out)) {
    fprintf(stderr, "quorvel: write error: %s\n", strerror(out.error));
    return 255;
  }
  return error_level < 0 || error_level > 255 ? 255 : error_level;
}
