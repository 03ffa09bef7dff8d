// The program's edge to the operating system: its command line, the log
// opened and read as bytes, and standard output as the report's
// destination, in the platform's text mode. One source file per system
// defines these (platform_posix.cpp, platform_win32.cpp); everything else in
// the program is the same on every system.
#ifndef QUORVEL_PLATFORM_H
#define QUORVEL_PLATFORM_H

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

// Standard output, set up for the report: lines end as the platform's text
// files end them (CR LF on Windows), a terminal gets each report line as it
// is finished, and a Windows console shows the command line's names as they
// were typed.
std::unique_ptr<Output> platform_report_output();

#endif
