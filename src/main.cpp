// quorvel: call statistics from a FidoNet mailer's activity log.
//
// The front end: banner, command line echo, the check that the log opens,
// the analysis, and the ErrorLevel, which is printed and becomes the exit
// status (255 for -1); then, when the console window would close with the
// program, a prompt for a key. A report that cannot be written, and memory
// that runs out, end the program with a message on standard error and
// status 255.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis.h"
#include "platform.h"
#include "report.h"

namespace {

const int EXIT_FAILED = 255;

void out_of_memory() {
  fputs("quorvel: out of memory\n", stderr);
  std::_Exit(EXIT_FAILED);
}

}  // namespace

// Prints the check and opens the log at path for the analysis: opening a
// FIFO a second time would lose the writer that the first open met, so the
// open log is handed on. Null if it does not open.
std::unique_ptr<Input> f_exist(const std::string &path, Report &report) {
  report.checking_file(path);
  return platform_open_log(path);
}

int main(int argc, char **argv) {
  std::set_new_handler(out_of_memory);
  std::vector<std::string> args = platform_arguments(argc, argv);
  std::unique_ptr<Output> out = platform_report_output();
  Report report(*out);
  report.banner();
  report.command_line(args);

  int error_level;
  if (args.size() <= 1) {
    report.too_few_parameters();
    error_level = 1;
  } else if (std::unique_ptr<Input> log = f_exist(args[1], report)) {
    PassOptions options;
    options.scan = fastest_scan_engine();
    TallyKey key;
    if (platform_random_bytes(key.words, sizeof key.words))
      options.tally_key = key;
    error_level = analyze(*log, args[1], *out, options);
  } else {
    report.file_does_not_exist(args[1]);
    error_level = -1;
  }
  report.error_level(error_level);

  if (!out->flush()) {
    fprintf(stderr, "quorvel: write error: %s\n", strerror(out->error()));
    return EXIT_FAILED;
  }
  // A window that would close on the report now waits for a key. Not after
  // a failed write: a report in a file or a pipe leaves no window to hold,
  // and if the console itself failed, a prompt there would fail as well.
  platform_hold_window();
  return error_level < 0 || error_level > 255 ? EXIT_FAILED : error_level;
}
