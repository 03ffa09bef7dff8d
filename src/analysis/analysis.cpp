#include "analysis/analysis.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "analysis/address_tally.h"
#include "analysis/log_reader.h"
#include "analysis/totals_report.h"

namespace {

int run_pass(ByteSource *source, int fd, const char *path, ReportSink *out) {
  sink_puts(out, "\nPlease wait...\n");
  LogPass *pass = static_cast<LogPass *>(malloc(sizeof(LogPass)));
  if (pass == nullptr) {
    fputs("quorvel: out of memory\n", stderr);
    exit(255);
  }
  pass_init(pass, out);
  bool read_ok = read_log(source, pass);
  print_totals(&pass->totals, out);
  if (fd >= 0)
    close(fd);
  tally_print_and_release(&pass->tally, &pass->totals, out);
  free(pass);
  if (read_ok)
    return 0;
  sink_puts(out, "\nError reading file '");
  sink_puts(out, path);
  sink_puts(out, "'.");
  return -1;
}

}  // namespace

int analyze_source(ByteSource *source, const char *path, ReportSink *out) {
  return run_pass(source, -1, path, out);
}

int analyze(const char *path, int fd, ReportSink *out) {
  ByteSource source;
  source_init_fd(&source, fd);
  return run_pass(&source, fd, path, out);
}
