// The decision whether the program holds its console window open at exit,
// over the facts a Windows console gives: the real query cannot be steered
// from a test (under a test runner the program is never alone on a console
// that Explorer made), so the facts are set here, one row for each way the
// program is started.
#include <gtest/gtest.h>

#include "platform.h"

namespace {

struct Case {
  const char *how_started;
  ConsoleFacts facts;
  bool waits;
};

// processes, output_is_console, interactive, under_wine
const Case CASES[] = {
    {"double click in Explorer", {1, true, true, false}, true},
    {"log dropped on the icon in Explorer", {1, true, true, false}, true},
    {"typed in cmd", {2, true, true, false}, false},
    {"typed in PowerShell started from cmd", {3, true, true, false}, false},
    {"batch file started by a double click", {2, true, true, false}, false},
    {"in a file manager's own console", {2, true, true, false}, false},
    {"report redirected to a file from cmd", {2, false, true, false}, false},
    {"report piped to more in cmd", {2, false, true, false}, false},
    {"alone on its console, report in a file", {1, false, true, false}, false},
    {"no console at all", {0, false, true, false}, false},
    {"no console, yet output a console handle", {0, true, true, false}, false},
    {"scheduled task in session 0", {1, true, false, false}, false},
    {"scheduled task in session 0, report in a file", {1, false, false, false}, false},
    {"under wine in a Unix terminal", {1, true, true, true}, false},
    {"under wine, report in a file", {0, false, true, true}, false},
    {"facts left as they start", ConsoleFacts(), false},
};

// The text report waits as each row says; the JSON report never does, not
// even where the window would close on it.
TEST(PlatformConsole, WaitsForAKeyOnlyWhenTheWindowWouldCloseOnTheReport) {
  for (const Case &c : CASES) {
    for (ReportForm form : {ReportForm::TEXT, ReportForm::DATA}) {
      const bool waits = form == ReportForm::TEXT && c.waits;
      EXPECT_EQ(wait_for_key_at_exit(c.facts, form), waits)
          << c.how_started << (form == ReportForm::TEXT ? ", text" : ", JSON") << ": processes "
          << c.facts.processes << ", output is console " << c.facts.output_is_console
          << ", interactive " << c.facts.interactive << ", under wine " << c.facts.under_wine;
    }
  }
}

}  // namespace
