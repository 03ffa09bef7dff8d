// The phrases that drive the analysis, and their classes: which phrases end
// a call, which lines pass over while a call is undecided, which deciding
// lines are nulls or hand the caller on without a mail session, and which
// phrases count on every line. The session tracker acts on these classes;
// the scanner finds the phrases. Beside them, the messages of binkd's lines
// that the binkd tracker acts on, so that the reader's skip stops at them.
#ifndef QUORVEL_PHRASES_H
#define QUORVEL_PHRASES_H

#include <cstddef>
#include <cstdint>
#include <string_view>

enum Phrase {
  PH_NO_CARRIER,
  PH_KEYBOARD_ESCAPE,
  PH_LOST_CARRIER,
  PH_BINK_BEGIN,
  PH_CRC,
  PH_MODEM_FILTERED,
  PH_BINK_INTRO,
  PH_BINK_SCRIPT,
  PH_RECEIVED_SPACE,
  PH_SECONDS,
  PH_TIMEOUT,
  PH_TOO_MANY_ERRORS,
  PH_DIALING,
  PH_CONNECTION_ABORTED,
  PH_SPAWNING_BBS,
  PH_END_OF_ATTEMPT,
  PH_RING,
  PH_CONNECT,
  PH_FILE_REQUEST,
  PH_RECEIVED,
  PH_SENT,
  PH_BINKD_INCOMING,
  PH_BINKD_OUTGOING,
  PH_BINKD_SESSION,
  PH_BINKD_CALL,
  PH_BINKD_CONNECTION,
  PH_BINKD_UNABLE,
  PH_BINKD_SYS,
  PH_BINKD_ADDR,
  PH_BINKD_RCVD,
  PH_BINKD_DONE,
  PH_COUNT
};

// Each phrase as the log writes it; all are looked for case-sensitively,
// anywhere in a line.
constexpr std::string_view PHRASE_TEXTS[PH_COUNT] = {
    "No Carrier",                           // PH_NO_CARRIER
    "Keyboard Escape",                      // PH_KEYBOARD_ESCAPE
    "Lost Carrier",                         // PH_LOST_CARRIER
    "BINK begin",                           // PH_BINK_BEGIN
    "CRC",                                  // PH_CRC
    "Modem protocol negotiation filtered",  // PH_MODEM_FILTERED
    "BINK Intro",                           // PH_BINK_INTRO
    "BINK Script",                          // PH_BINK_SCRIPT
    "Received: ",                           // PH_RECEIVED_SPACE
    "Seconds: ",                            // PH_SECONDS
    "Timeout",                              // PH_TIMEOUT
    "Too many errors",                      // PH_TOO_MANY_ERRORS
    "Dialing",                              // PH_DIALING
    "Connection attempt aborted",           // PH_CONNECTION_ABORTED
    "Spawning BBS",                         // PH_SPAWNING_BBS
    "End of connection attempt",            // PH_END_OF_ATTEMPT
    "Ring",                                 // PH_RING
    "Connect ",                             // PH_CONNECT
    "File Request",                         // PH_FILE_REQUEST
    "Received:",                            // PH_RECEIVED
    "Sent:",                                // PH_SENT
    // binkd's messages, each as it follows the "[PID]" of its line.
    "] incoming session with ",  // PH_BINKD_INCOMING
    "] outgoing session with ",  // PH_BINKD_OUTGOING
    "] session with ",           // PH_BINKD_SESSION
    "] call to ",                // PH_BINKD_CALL
    "] connection to ",          // PH_BINKD_CONNECTION
    "] unable to connect:",      // PH_BINKD_UNABLE
    "] SYS ",                    // PH_BINKD_SYS
    "] addr: ",                  // PH_BINKD_ADDR
    "] rcvd: ",                  // PH_BINKD_RCVD
    "] done (",                  // PH_BINKD_DONE
};

// A binkd message as it starts the message of a binkd line (after "] ").
constexpr std::string_view binkd_message(Phrase p) { return PHRASE_TEXTS[p].substr(2); }

// A set of phrases, one bit each.
using PhraseSet = uint32_t;

constexpr PhraseSet phrase_bit(Phrase p) { return PhraseSet{1} << p; }

// While connected: each of these on a line ends the call and counts a null.
constexpr PhraseSet END_OF_CALL_PHRASES = phrase_bit(PH_NO_CARRIER) |
                                          phrase_bit(PH_KEYBOARD_ESCAPE) |
                                          phrase_bit(PH_LOST_CARRIER) | phrase_bit(PH_BINK_BEGIN);
// While connected: a line with one of these (or an empty line) leaves the
// call undecided.
constexpr PhraseSet PASS_OVER_PHRASES = phrase_bit(PH_CRC) | phrase_bit(PH_MODEM_FILTERED) |
                                        phrase_bit(PH_BINK_INTRO) | phrase_bit(PH_BINK_SCRIPT);
// A deciding line with one of these is a null call.
constexpr PhraseSet NULL_CALL_PHRASES = phrase_bit(PH_RECEIVED_SPACE) | phrase_bit(PH_SECONDS) |
                                        phrase_bit(PH_TIMEOUT) | phrase_bit(PH_TOO_MANY_ERRORS) |
                                        phrase_bit(PH_DIALING) | phrase_bit(PH_CONNECTION_ABORTED);
// A deciding line with one of these ends the call without a mail session.
constexpr PhraseSet NO_SESSION_PHRASES =
    phrase_bit(PH_SPAWNING_BBS) | phrase_bit(PH_END_OF_ATTEMPT);
// Acted on wherever they stand, connected or not: the call's direction, the
// connect, file requests, byte counts and BBS hand-overs. A line with none
// of them changes nothing but the last date while no call is undecided.
constexpr PhraseSet EVERY_LINE_PHRASES = phrase_bit(PH_RING) | phrase_bit(PH_DIALING) |
                                         phrase_bit(PH_CONNECT) | phrase_bit(PH_FILE_REQUEST) |
                                         phrase_bit(PH_RECEIVED) | phrase_bit(PH_SPAWNING_BBS);
// The binkd messages that count.
constexpr PhraseSet BINKD_PHRASES = phrase_bit(PH_BINKD_INCOMING) | phrase_bit(PH_BINKD_OUTGOING) |
                                    phrase_bit(PH_BINKD_SESSION) | phrase_bit(PH_BINKD_CALL) |
                                    phrase_bit(PH_BINKD_CONNECTION) | phrase_bit(PH_BINKD_UNABLE) |
                                    phrase_bit(PH_BINKD_SYS) | phrase_bit(PH_BINKD_ADDR) |
                                    phrase_bit(PH_BINKD_RCVD) | phrase_bit(PH_BINKD_DONE);
// What a line may hold that counts whatever the state of a call: the
// reader's marks note where these may start, so that its skip passes over
// the lines that hold none.
constexpr PhraseSet ANY_LINE_PHRASES = EVERY_LINE_PHRASES | BINKD_PHRASES;
// Everything that matters on a line while a call is undecided.
constexpr PhraseSet AFTER_CONNECT_PHRASES = END_OF_CALL_PHRASES | PASS_OVER_PHRASES |
                                            NULL_CALL_PHRASES | NO_SESSION_PHRASES |
                                            EVERY_LINE_PHRASES;

static_assert(PH_COUNT <= 32, "a PhraseSet has a bit for every phrase");

#endif
