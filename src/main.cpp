// quorvel: call statistics from a FidoNet mailer's activity log.
//
// The front end: the options; then banner, command line echo, the check
// that the log opens, the analysis, and the ErrorLevel, which is printed and
// becomes the exit status (255 for -1); then, when the console window would
// close with the program, a prompt for a key. A report that cannot be
// written, and memory that runs out, end the program with a message on
// standard error and status 255; an unknown option ends it with status 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis.h"
#include "command_line.h"
#include "json_report.h"
#include "platform.h"
#include "report.h"

namespace {

const int EXIT_FAILED = 255;
const int EXIT_UNKNOWN_OPTION = 2;

enum OptionId { HELP, VERSION, NODES, DAYS, JSON };

std::vector<OptionRule> option_rules() {
  return {
      {'h', "help", HELP, true},  {'V', "version", VERSION, true}, {'n', "nodes", NODES, false},
      {'d', "days", DAYS, false}, {'j', "json", JSON, false},
  };
}

const char HELP_TEXT[] =
    "Usage: quorvel [OPTION]... LOG [IGNORED]...\n"
    "       quorvel --help | --version\n"
    "\n"
    "Reads a FidoNet mailer's activity log in one pass and prints its call\n"
    "statistics: calls in and out, calls handed to the BBS, calls that ended\n"
    "without a mail session (nulls), file requests, kilobytes sent and received,\n"
    "the dates the log covers, a line for each mail session and file request as\n"
    "it is found, and a table of the remote systems' addresses; by option also\n"
    "a table per remote system and one per day, or all of it as one JSON document.\n"
    "\n"
    "The log is in the fixed-column layout: the date in columns 2-7, the message\n"
    "from column 23 (from 26 after a time with hundredths), LF or CR LF line ends.\n"
    "A LOG of - is standard input. Arguments after LOG are echoed and ignored.\n"
    "\n"
    "Options, before LOG; short ones may be grouped:\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "  -n, --nodes    after the address table, a row per remote system: sessions\n"
    "                 in and out, failed calls, file requests, KB sent and\n"
    "                 received, the first and the last date it counted on\n"
    "  -d, --days     then a row per date of the log: the totals line's counters\n"
    "                 and the session lines counted on that date\n"
    "  -j, --json     instead of the text report, one JSON document: the events as\n"
    "                 they are found, the totals, the addresses, the node and day\n"
    "                 tables and the ErrorLevel; nothing else on standard output\n"
    "  --             end the options: the next argument is LOG, even if it\n"
    "                 begins with -\n"
    "\n"
    "Exit status (the report's ErrorLevel, 255 for -1):\n"
    "  0    the log was analysed\n"
    "  1    no log was named: \"Too few parameters.\"\n"
    "  2    an unknown option\n"
    "  255  the log could not be opened, or reading it failed part way; also,\n"
    "       with a message on standard error, when the report cannot be\n"
    "       written or memory runs out\n"
    "\n"
    "Examples:\n"
    "  quorvel mailer.log               the report of mailer.log\n"
    "  tail -f mailer.log | quorvel -   each session as the mailer logs it\n"
    "  quorvel -- -old.log              a log whose name begins with -\n"
    "  quorvel --nodes mailer.log       the report and a row per remote system\n"
    "  quorvel -d mailer.log            the report and a row per day\n"
    "  quorvel -nd mailer.log           both tables\n"
    "  quorvel --json mailer.log | jq .totals    the totals for a script\n"
    "  quorvel --help                   this text\n"
    "  quorvel -V                       the version: quorvel " QUORVEL_VERSION "\n";

void out_of_memory() {
  fputs("quorvel: out of memory\n", stderr);
  std::_Exit(EXIT_FAILED);
}

// Writes out what is buffered; false, with a message on standard error, if
// any write of the report failed.
bool written(Output &out) {
  if (out.flush())
    return true;
  fprintf(stderr, "quorvel: write error: %s\n", strerror(out.error()));
  return false;
}

// The log as the pass reads it from a pipe, a FIFO or a terminal: a read
// that gave less than it asked for took all there was, so the next one may
// wait for the writer, and the report made so far is written out first. A
// reader of the report sees each session line as soon as its log line has
// arrived, and a reader that has gone is met at once.
class FlushBeforeWait : public Input {
 public:
  FlushBeforeWait(Input &log, Output &report) : log_(log), report_(report) {}

  long read(char *dst, size_t cap) override {
    if (drained_)
      report_.flush();
    long n = log_.read(dst, cap);
    drained_ = n >= 0 && static_cast<size_t>(n) < cap;
    return n;
  }
  bool may_wait() const override { return true; }

 private:
  Input &log_;
  Output &report_;
  bool drained_ = false;
};

int print_help_or_version(int option, Output &out) {
  out.put(option == HELP ? HELP_TEXT : "quorvel " QUORVEL_VERSION "\n");
  return written(out) ? 0 : EXIT_FAILED;
}

}  // namespace

// Prints the check and opens the log at path for the analysis ("-" is
// standard input): opening a FIFO a second time would lose the writer that
// the first open met, so the open log is handed on. Null if it does not open.
std::unique_ptr<Input> f_exist(const std::string &path, ReportWriter &report) {
  report.checking_file(path);
  return path == "-" ? platform_open_standard_input() : platform_open_log(path);
}

int main(int argc, char **argv) {
  std::set_new_handler(out_of_memory);
  std::vector<std::string> args = platform_arguments(argc, argv);
  CommandLine command(args, option_rules());
  if (!command.unknown_option().empty()) {
    fprintf(stderr, "quorvel: unknown option '%s'; try 'quorvel --help'\n",
            command.unknown_option().c_str());
    return EXIT_UNKNOWN_OPTION;
  }
  const bool json = command.has(JSON);
  const ReportForm form = json ? ReportForm::DATA : ReportForm::TEXT;
  std::unique_ptr<Output> out = platform_report_output(form);
  if (command.ending_option() >= 0)
    return print_help_or_version(command.ending_option(), *out);
  Report text_report(*out);
  JsonReport json_report(*out, QUORVEL_VERSION);
  ReportWriter &report = json ? static_cast<ReportWriter &>(json_report) : text_report;
  // The JSON document holds both tables.
  CounterTables tables;
  tables.nodes = json || command.has(NODES);
  tables.days = json || command.has(DAYS);
  report.begin(args);

  int error_level;
  const size_t log_index = command.log_index();
  if (log_index == 0) {
    report.too_few_parameters();
    error_level = 1;
  } else if (std::unique_ptr<Input> log = f_exist(args[log_index], report)) {
    ScanEngine engine = fastest_scan_engine();
    TallyKey key;
    std::optional<TallyKey> tally_key;
    if (platform_random_bytes(key.words, sizeof key.words))
      tally_key = key;
    FlushBeforeWait waiting(*log, *out);
    Input &input = log->may_wait() ? static_cast<Input &>(waiting) : *log;
    PassSettings settings;
    settings.engine = engine;
    settings.key = tally_key;
    settings.tables = tables;
    error_level = analyze(input, args[log_index], *out, report, settings);
  } else {
    report.file_does_not_exist(args[log_index]);
    error_level = -1;
  }
  report.error_level(error_level);

  if (!written(*out))
    return EXIT_FAILED;
  // A window that would close on the report now waits for a key. Not after
  // a failed write: a report in a file or a pipe leaves no window to hold,
  // and if the console itself failed, a prompt there would fail as well.
  platform_hold_window(form);
  return error_level < 0 || error_level > 255 ? EXIT_FAILED : error_level;
}
