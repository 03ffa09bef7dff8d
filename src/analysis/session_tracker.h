// Following the mailer through each call: who called whom ("Ring" or
// "Dialing"), the modem connect, and the first meaningful line after it, which
// tells whether the call became a mail session, ended without one (a null),
// or went to the BBS. Independently of the call it counts file requests, BBS
// hand-overs and the bytes of the transfer summary lines.
#ifndef QUORVEL_SESSION_TRACKER_H
#define QUORVEL_SESSION_TRACKER_H

#include <cstddef>
#include <cstdint>

#include "analysis/address_tally.h"
#include "analysis/analysis.h"
#include "analysis/report_sink.h"

const size_t WORK_BUFFER_CHARS = 256;

// A queue that takes the identification lines of mail sessions, in order,
// to an address tally kept on a thread of its own.
struct AddressQueue;
void queue_address(AddressQueue *queue, const char *line, size_t len);

struct SessionState {
  bool connected;           // from a "Connect " line to the line that decides the call
  CallDirection direction;  // of the call being set up
  char connect_info[WORK_BUFFER_CHARS + 1];  // columns 31 on of the last "Connect " line
  AddressQueue *queue;  // where session lines go to be tallied; nullptr: to the tally at once
};

void session_init(SessionState *state);

// The byte counts of a transfer summary line ("Received: 2/41250 Sent:
// 1/10240"): the received count after the first "/" of the word after the
// first "Received:", the sent count likewise after "Sent:".
void transfer_counts(const char *line, size_t len, uint64_t *received, uint64_t *sent);

// Runs one line through the tracker. line holds len characters followed by
// zero bytes (at least the phrase scanner's padding); the tracker may set
// column 36 to "(" on a "File Request" line, as the later steps of that line
// then see it. When the reader knows that none of the phrases looked for on
// every line starts before column quiet_to, it says so; 0 otherwise.
void track_line(SessionState *state, LogTotals *totals, AddressTally *tally, ReportSink *out,
                char *line, size_t len, size_t quiet_to = 0);

// The same for a line whose phrases are known: found holds those of the set
// the tracker looks for in its state (every-line phrases when not connected).
void track_found(SessionState *state, LogTotals *totals, AddressTally *tally, ReportSink *out,
                 char *line, size_t len, uint32_t found);

#endif
