// Finding the phrases that drive the analysis in a log line: every phrase of
// one line is found in a single pass, first by the two bytes a phrase starts
// with (sixteen at a time with vector compares where the processor has them),
// then by comparing the whole phrase.
#ifndef QUORVEL_PHRASE_SCAN_H
#define QUORVEL_PHRASE_SCAN_H

#include <cstddef>
#include <cstdint>

enum Phrase {
  PH_NO_CARRIER,          // "No Carrier"
  PH_KEYBOARD_ESCAPE,     // "Keyboard Escape"
  PH_LOST_CARRIER,        // "Lost Carrier"
  PH_BINK_BEGIN,          // "BINK begin"
  PH_CRC,                 // "CRC"
  PH_MODEM_FILTERED,      // "Modem protocol negotiation filtered"
  PH_BINK_INTRO,          // "BINK Intro"
  PH_BINK_SCRIPT,         // "BINK Script"
  PH_RECEIVED_SPACE,      // "Received: "
  PH_SECONDS,             // "Seconds: "
  PH_TIMEOUT,             // "Timeout"
  PH_TOO_MANY_ERRORS,     // "Too many errors"
  PH_DIALING,             // "Dialing"
  PH_CONNECTION_ABORTED,  // "Connection attempt aborted"
  PH_SPAWNING_BBS,        // "Spawning BBS"
  PH_END_OF_ATTEMPT,      // "End of connection attempt"
  PH_RING,                // "Ring"
  PH_CONNECT,             // "Connect "
  PH_FILE_REQUEST,        // "File Request"
  PH_RECEIVED,            // "Received:"
  PH_SENT,                // "Sent:"
  PH_COUNT
};

#define PHRASE_BIT(p) (1u << (p))

// Phrases that end a call while connected; each one found counts a null.
const uint32_t END_OF_CALL_PHRASES = PHRASE_BIT(PH_NO_CARRIER) | PHRASE_BIT(PH_KEYBOARD_ESCAPE) |
                                     PHRASE_BIT(PH_LOST_CARRIER) | PHRASE_BIT(PH_BINK_BEGIN);
// Lines that do not decide a call.
const uint32_t PASS_OVER_PHRASES = PHRASE_BIT(PH_CRC) | PHRASE_BIT(PH_MODEM_FILTERED) |
                                   PHRASE_BIT(PH_BINK_INTRO) | PHRASE_BIT(PH_BINK_SCRIPT);
// A deciding line with one of these is a null call.
const uint32_t NULL_CALL_PHRASES = PHRASE_BIT(PH_RECEIVED_SPACE) | PHRASE_BIT(PH_SECONDS) |
                                   PHRASE_BIT(PH_TIMEOUT) | PHRASE_BIT(PH_TOO_MANY_ERRORS) |
                                   PHRASE_BIT(PH_DIALING) | PHRASE_BIT(PH_CONNECTION_ABORTED);
// A deciding line with one of these ends the call without a mail session.
const uint32_t NO_SESSION_PHRASES = PHRASE_BIT(PH_SPAWNING_BBS) | PHRASE_BIT(PH_END_OF_ATTEMPT);
// The phrases looked for on every line, connected or not.
const uint32_t EVERY_LINE_PHRASES = PHRASE_BIT(PH_RING) | PHRASE_BIT(PH_DIALING) |
                                    PHRASE_BIT(PH_CONNECT) | PHRASE_BIT(PH_FILE_REQUEST) |
                                    PHRASE_BIT(PH_RECEIVED) | PHRASE_BIT(PH_SPAWNING_BBS);
// Everything that matters on a line that follows a connect.
const uint32_t CONNECTED_PHRASES = END_OF_CALL_PHRASES | PASS_OVER_PHRASES | NULL_CALL_PHRASES |
                                   NO_SESSION_PHRASES | EVERY_LINE_PHRASES;

// The text of a phrase.
const char *phrase_text(Phrase p);

// The scans below read up to this many bytes past the end of the text they
// are given, 16 or 32 at a time; the caller's buffer holds that many zero
// bytes there. (No phrase holds a zero byte, so they add no match.)
const size_t SCAN_PADDING = 64;

// The set of the wanted phrases that occur in s[0, n).
uint32_t scan_phrases(const char *s, size_t n, uint32_t wanted);

// The first position in [p, end) at which one of the phrases looked for on
// every line starts, or where one may start but runs past end; end if none.
const char *find_every_line_phrase(const char *p, const char *end);

// The phrases looked for on every line that occur in the line [hit, lf),
// where hit is where find_every_line_phrase found one (and so none starts
// before it), and in *next what find_every_line_phrase(lf, end) would give.
uint32_t every_line_phrases_of_line(const char *hit, const char *lf, const char *end,
                                    const char **next);

// Position of the first occurrence of needle in s[0, n), or -1.
long find_text(const char *s, size_t n, const char *needle, size_t needle_len);

// Turns the vector compares off (true) or back on, so that both ways of
// scanning can be checked against each other.
void phrase_scan_force_scalar(bool scalar);

#endif
