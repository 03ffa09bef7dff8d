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
#include <cstdint>
#include <string_view>
#include <vector>

#include "binkd_line.h"
#include "counters.h"
#include "log_line.h"
#include "log_totals.h"
#include "pid_table.h"
#include "report_writer.h"

class BinkdTracker {
 public:
  // Counts through counters and reports the session lines to report.
  BinkdTracker(Counters &counters, ReportWriter &report);

  void track(const BinkdLine &line);

 private:
  // What is known of a PID that has an open session or has made a call.
  // The texts of its open session are kept apart, in a slot of the pool of
  // SessionTexts, and its called address in CalledText by the PID's slot,
  // so that the states of all PIDs lie close together. A new PID's state is
  // set afresh; its texts are not cleared, since their lengths here say how
  // much of each holds.
  struct PidState {
    bool open = false;           // a session is open
    bool printed = false;        // its session line is printed
    bool has_called = false;     // a "call to" line came: the PID is calling
    bool last_was_call = false;  // its last line that counts was a "call to"
    CallDirection direction = CallDirection::NONE;
    uint16_t texts = NO_TEXTS;  // the slot of its session's texts while one is open
    System system;              // the session's system, once its line is printed
    uint16_t name_len = 0;      // the first nonempty "SYS" name, empty while none
    uint16_t at_len = 0;        // the text after "session with "
    uint16_t called_len = 0;    // the address of its last "call to", cut to a key's length
  };
  // The texts of an open session. A slot is taken when a session opens and
  // given back when it closes, the last one given back taken first: only as
  // many slots are in use as sessions are open, and the few in use most
  // stay in the cache.
  struct SessionTexts {
    SessionTexts() {}  // left as it comes: only the lengths in PidState say what holds
    char name[LONGEST_LINE];
    char at[LONGEST_LINE];
  };
  struct CalledText {
    CalledText() {}  // left as it comes, as SessionTexts
    char called[AddressEntry::NAME_MAX];
  };
  static const uint16_t NO_TEXTS = UINT16_MAX;
  static_assert(PidTable::CAPACITY < NO_TEXTS, "a texts slot for every PID fits its field");
  static_assert(LONGEST_LINE <= UINT16_MAX, "a text's length fits its field");

  void open_session(uint64_t pid, CallDirection direction, std::string_view at);
  void open_session_of_0_9(uint64_t pid, std::string_view rest);
  void take_call(uint64_t pid, std::string_view rest);
  void take_name(uint64_t pid, std::string_view name);
  void take_address(const BinkdLine &line, std::string_view address);
  void take_received(uint64_t pid, std::string_view rest);
  void take_done(uint64_t pid, std::string_view rest);
  void failed_call(uint64_t pid, std::string_view address);
  void unable_to_connect(uint64_t pid);
  PidState *counting_line_on(uint64_t pid);
  PidState &remembered(uint64_t pid);
  void close_without_done(PidState &state);
  void print_session(PidState &state, const SessionTexts &texts, const BinkdLine &line,
                     std::string_view address);
  SessionTexts &session_texts(PidState &state);
  void give_back_texts(PidState &state);
  uint32_t slot_of(const PidState &state) const {
    return static_cast<uint32_t>(&state - states_.data());
  }
  System open_system(uint64_t pid);

  Counters &counters_;
  ReportWriter &report_;
  PidTable pids_;
  std::vector<PidState> states_;        // by the PID table's slot
  std::vector<CalledText> called_;      // by the PID table's slot
  std::vector<SessionTexts> texts_;     // by PidState::texts
  std::vector<uint16_t> free_texts_;    // slots of texts_ given back, the last on top
  char message_[2 * LONGEST_LINE + 4];  // "NAME (ADDR)"
  char tallied_[LONGEST_LINE + 2];      // "(ADDR@", what the tally reads
};

#endif
