/*
 * Runs one pass over a source with its state on the heap, closes the source, and prints the totals
 * and address table even after a failed read.
 */
#include "analysis/analysis.h"

#include <cstdio>
#include <cstdlib>

#include "analysis/address_tally.h"
#include "analysis/log_reader.h"
#include "analysis/totals_report.h"

int analyze_source(ByteSource *source, const char *path, ReportSink *out) {
  sink_puts(out, "\nPlease wait...\n");
  LogPass *pass = static_cast<LogPass *>(malloc(sizeof(LogPass)));
  if (pass == nullptr) {
    fputs("quorvel: out of memory\n", stderr);
    exit(255);
  }
  pass_init(pass, out);
  bool read_ok = read_log(source, pass);
  print_totals(&pass->totals, out);
  source_close(source);
  // Must precede free(pass), which would not release the chunks and index the tally points to.
  tally_print_and_release(&pass->tally, &pass->totals, out);
  free(pass);
  if (read_ok)
    return 0;
  sink_puts(out, "\nError reading file '");
  sink_put_name(out, path);
  sink_puts(out, "'.");
  return -1;
}
