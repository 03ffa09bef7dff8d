// What the lines of binkd's log count. binkd runs its sessions side by
// side, one process each, so the state of a session is kept per PID: a
// session opens at its "session with" line (a call in or out), takes the
// remote's name from its first "SYS" line, prints its session line and is
// tallied at its first accepted "addr:" line, and closes at its "done" line,
// which adds the bytes moved. A call that never connected, a "done" that
// did not end well, and a session closed before its "done" are nulls; a
// ".req" file received is a file request. The date of a line is not taken
// here: the date capture is the same for every line.
#ifndef QUORVEL_BINKD_TRACKER_H
#define QUORVEL_BINKD_TRACKER_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "address_tally.h"
#include "binkd_line.h"
#include "log_totals.h"
#include "pid_table.h"
#include "report.h"

class BinkdTracker {
 public:
  // The longest line the tracker keeps whole; the reader's lines are no
  // longer.
  static constexpr size_t LINE_MAX = 256;

  BinkdTracker(LogTotals &totals, AddressTally &tally, Report &report);

  void track(const BinkdLine &line);

 private:
  // What is known of a PID that has an open session or has made a call.
  struct PidState {
    bool open = false;           // a session is open
    bool printed = false;        // its session line is printed
    bool has_called = false;     // a "call to" line came: the PID is calling
    bool last_was_call = false;  // its last line that counts was a "call to"
    CallDirection direction = CallDirection::NONE;
    size_t name_len = 0;  // the first nonempty "SYS" name, empty while none
    size_t at_len = 0;    // the text after "session with "
    char name[LINE_MAX];
    char at[LINE_MAX];
  };

  void open_session(uint64_t pid, CallDirection direction, std::string_view at);
  void open_session_of_0_9(uint64_t pid, std::string_view rest);
  void take_call(uint64_t pid, std::string_view rest);
  void take_name(uint64_t pid, std::string_view name);
  void take_address(uint64_t pid, std::string_view address);
  void take_received(uint64_t pid, std::string_view rest);
  void take_done(uint64_t pid, std::string_view rest);
  void failed_call(uint64_t pid);
  PidState *counting_line_on(uint64_t pid);
  PidState &remembered(uint64_t pid);
  void close_without_done(PidState &state);
  void print_session(PidState &state, std::string_view address);

  LogTotals &totals_;
  AddressTally &tally_;
  Report &report_;
  PidTable pids_;
  std::vector<PidState> states_;    // by the PID table's slot
  char message_[2 * LINE_MAX + 4];  // "NAME (ADDR)"
  char tallied_[LINE_MAX + 2];      // "(ADDR@", what the tally reads
};

#endif
