// The program's edge to the operating system: its command line, the log
// opened and read as bytes, and the report written to standard output in the
// platform's text mode. Everything else in the program is the same on every
// system; this is the one file that knows which one it runs on.
#ifndef QUORVEL_PLATFORM_H
#define QUORVEL_PLATFORM_H

#include <cstddef>

#include "analysis/report_sink.h"

// Replaces the arguments that main was given by the command line in UTF-8.
// On Windows they are taken from the wide command line, so that a path in
// any script reaches the program; elsewhere they are left as they are, the
// bytes that were typed.
void platform_arguments(int *argc, char ***argv);

// Opens the log at path for reading as bytes (no text-mode translation: the
// reader has its own rules for CR LF and a final Ctrl-Z), shared so that a
// mailer that holds it open can go on writing it. A directory opens but
// cannot be read, so it counts as not opening. Returns a descriptor, or -1.
int platform_open_log(const char *path);

// A ByteSource's read and close, context pointing to the descriptor (int).
long platform_read(void *context, char *dst, size_t cap);
void platform_close(void *context);

// How many cores this process may run on (the ones taskset or a job object
// leaves it), or 0 where the system does not say.
unsigned platform_usable_cores();

// Where the report goes.
struct OutputFile {
  int fd;
  bool crlf;     // text mode of a platform whose lines end in CR LF: each LF goes out as CR LF
  bool console;  // a console that shows names written as wide characters
};

// A ReportSink's write function, context an OutputFile: writes all of data,
// each LF as CR LF when the file's lines end so. Returns 0 or an errno value.
int platform_write(void *context, const char *data, size_t len);

// Sets standard output up for the report and out to write to it through
// file: text mode's line ends (CR LF on Windows, LF elsewhere), and on a
// Windows console the command line's names written so that it shows them.
void platform_report_to_stdout(ReportSink *out, OutputFile *file);

#endif
