// The program's edge to the operating system: its command line, the log
// opened and read as bytes, standard output as the report's destination, in
// the platform's text mode, the console window the report may be shown in,
// the system's random bytes, and the widest scanner engine the processor
// runs (fastest_scan_engine(), declared in phrase_scan.h). One source file
// per system defines these (platform_posix.cpp, platform_win32.cpp);
// everything else in the program, the decision whether to hold the console
// window open among it, is the same on every system.
#ifndef QUORVEL_PLATFORM_H
#define QUORVEL_PLATFORM_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "input.h"
#include "output.h"

// The command line in UTF-8. On Windows it is taken from the wide command
// line, so that a path in any script reaches the program; elsewhere it is
// the bytes that were typed.
std::vector<std::string> platform_arguments(int argc, char **argv);

// The log at path, opened for reading as bytes (the reader has its own
// rules for CR LF and a final Ctrl-Z) and shared, so that a mailer that
// holds it open can go on writing it; null if it does not open. A directory
// opens on some systems but cannot be read, so it does not count as opening.
std::unique_ptr<Input> platform_open_log(const std::string &path);

// Standard input as the log, read as bytes as a file is (on Windows in
// binary mode, so that a pipe's CR LF reaches the reader); null if the
// program has no standard input or it is a directory.
std::unique_ptr<Input> platform_open_standard_input();

// n bytes (at most 256) from the system's own source of randomness into
// dst; false if it gives none. The standard library's random device first
// asks the processor what it can do, which a virtual machine traps, at a
// cost of some microseconds for every question.
bool platform_random_bytes(void *dst, size_t n);

// What the report is: text for a person, whose lines end as the
// platform's text files end them, or data (JSON), whose bytes go out as
// they are, with LF line ends on every system.
enum class ReportForm { TEXT, DATA };

// Standard output, set up for the report: lines end as its form asks, a
// terminal gets each report line as it is finished, and a Windows console
// shows the command line's names in a text report as they were typed.
std::unique_ptr<Output> platform_report_output(ReportForm form = ReportForm::TEXT);

// What the program knows at its end about the console it is attached to.
struct ConsoleFacts {
  // The processes attached to the console, the program included; 0 if it
  // has no console.
  unsigned long processes = 0;
  // Standard output is that console, not a file, a pipe or nothing.
  bool output_is_console = false;
  // The program runs where a user can see its window: not in Windows'
  // session 0, where services run, and scheduled tasks that run whether a
  // user is logged on or not.
  bool interactive = false;
  // The program runs under wine, whose console is the Unix terminal wine
  // was started from; the terminal stays when the program ends.
  bool under_wine = false;
};

// Whether the program is to wait for a key before it ends, so that its
// window does not close on the report: it is alone on its console, which
// was made for it (Explorer does so for a double click on the program, or
// a log dropped on its icon) and goes away with it, and the report was
// written there. A shell, a batch file or a file manager that runs in the
// console stays attached to it and keeps the window open; a report that
// went to a file or a pipe is not in the window at all.
// A JSON report never waits: it is data for a program, not a report to
// read, and a prompt after it would not be part of the document.
inline bool wait_for_key_at_exit(const ConsoleFacts &facts, ReportForm form) {
  return form == ReportForm::TEXT && facts.processes == 1 && facts.output_is_console &&
         facts.interactive && !facts.under_wine;
}

// Called when the report of this form has been written out: where
// wait_for_key_at_exit holds for the program's console, asks for a key
// there and waits for one.
// The prompt goes straight to the console and is not part of the report.
// A terminal on a POSIX system outlives the program, so there it returns at
// once.
void platform_hold_window(ReportForm form);

#endif
