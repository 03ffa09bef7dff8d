#include "binkd_tracker.h"

#include <cstdint>
#include <cstring>

#include "byte_word.h"
#include "phrases.h"

namespace {

// The eight bytes of text from at as a number, byte i at bits 8i, zeros
// past its end.
constexpr uint64_t word_of(std::string_view text, size_t at) {
  uint64_t word = 0;
  for (size_t i = 0; i < 8 && at + i < text.size(); i++)
    word |= uint64_t{static_cast<unsigned char>(text[at + i])} << 8 * i;
  return word;
}

// The first eight bytes of text as word_of() gives them, a whole word by
// one load.
uint64_t first_word(std::string_view text) {
  return text.size() >= 8 ? word_at(text.data()) : word_of(text, 0);
}

// The mask of the bytes of the word that ends at end (byte i at end - 8 + i)
// that lie within a text of size bytes from its start.
constexpr uint64_t mask_ending(size_t size, size_t end) {
  uint64_t mask = 0;
  for (size_t i = 0; i < 8; i++)
    if (end + i >= 8 && end + i - 8 < size)
      mask |= uint64_t{0xff} << 8 * i;
  return mask;
}

// The word of text that ends at end, the bytes outside the text zero.
constexpr uint64_t word_ending(std::string_view text, size_t end) {
  uint64_t word = 0;
  for (size_t i = 0; i < 8; i++)
    if (end + i >= 8 && end + i - 8 < text.size())
      word |= uint64_t{static_cast<unsigned char>(text[end + i - 8])} << 8 * i;
  return word;
}

// A message that counts, told by three words of eight bytes, each masked to
// its bytes within the message: its first, the eight that end it and the
// eight before those. The last two are read from the end of the message, or
// of the line's message where that is shorter, so that every word read lies
// within the line: a binkd line's message follows a head of more than 16
// bytes.
struct Message {
  std::string_view text;
  uint64_t word = 0, mask = 0;           // bytes 0-7
  uint64_t last = 0, last_mask = 0;      // bytes size-8 to size
  uint64_t middle = 0, middle_mask = 0;  // bytes size-16 to size-8

  // A message that no message at its place starts with: its first word is
  // one whose place is another.
  constexpr explicit Message(uint64_t other_place_word)
      : word(other_place_word), mask(~uint64_t{0}) {}
  constexpr explicit Message(std::string_view message)
      : text(message),
        word(word_of(message, 0)),
        mask(message.size() >= 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * message.size()) - 1),
        last(word_ending(message, message.size())),
        last_mask(mask_ending(message.size(), message.size())),
        middle(message.size() >= 8 ? word_ending(message, message.size() - 8) : 0),
        middle_mask(message.size() >= 8 ? mask_ending(message.size(), message.size() - 8) : 0) {}

  // Whether m, a binkd line's message whose first word is first, starts
  // with the message; if so what follows goes to *rest. The three words
  // are compared at once, with one branch for the answer: which lines
  // count follows no pattern that a branch on each word would learn.
  [[gnu::always_inline]] bool starts(std::string_view m, uint64_t first,
                                     std::string_view *rest) const {
    const size_t len = text.size();
    const char *end = m.data() + (len < m.size() ? len : m.size());
    const uint64_t misfit = ((first ^ word) & mask) | ((word_at(end - 8) ^ last) & last_mask) |
                            ((word_at(end - 16) ^ middle) & middle_mask);
    if ((misfit != 0) | (m.size() < len))
      return false;
    *rest = std::string_view(m.data() + len, m.size() - len);
    return true;
  }
};

// The messages that count, each with the handler it goes to.
enum class Kind : uint8_t {
  NONE,
  INCOMING,
  OUTGOING,
  SESSION,
  CALL,
  CONNECTION,
  UNABLE,
  SYS,
  ADDR,
  RCVD,
  DONE
};
struct Counting {
  Phrase phrase;
  Kind kind;
};
constexpr Counting COUNTING[] = {{PH_BINKD_INCOMING, Kind::INCOMING},
                                 {PH_BINKD_OUTGOING, Kind::OUTGOING},
                                 {PH_BINKD_SESSION, Kind::SESSION},
                                 {PH_BINKD_CALL, Kind::CALL},
                                 {PH_BINKD_CONNECTION, Kind::CONNECTION},
                                 {PH_BINKD_UNABLE, Kind::UNABLE},
                                 {PH_BINKD_SYS, Kind::SYS},
                                 {PH_BINKD_ADDR, Kind::ADDR},
                                 {PH_BINKD_RCVD, Kind::RCVD},
                                 {PH_BINKD_DONE, Kind::DONE}};

// The place of a message among sixteen, by its first four bytes (every
// message that counts has four, and no two of them share a place): a
// message is then told by the one candidate at its place, with one branch
// for the lines that count nothing, whatever their first byte.
const unsigned PLACES = 16;
constexpr unsigned message_place(uint64_t first) {
  return static_cast<uint32_t>(static_cast<uint32_t>(first) * 29u) >> 28;
}

// First words at places 0 and 15.
constexpr uint64_t AT_PLACE_0 = 1;
constexpr uint64_t AT_PLACE_15 = 0xffffffff;

struct Candidates {
  // Where none is, one that no message at that place starts with.
  Message message[PLACES] = {
      Message(AT_PLACE_15), Message(AT_PLACE_0), Message(AT_PLACE_0), Message(AT_PLACE_0),
      Message(AT_PLACE_0),  Message(AT_PLACE_0), Message(AT_PLACE_0), Message(AT_PLACE_0),
      Message(AT_PLACE_0),  Message(AT_PLACE_0), Message(AT_PLACE_0), Message(AT_PLACE_0),
      Message(AT_PLACE_0),  Message(AT_PLACE_0), Message(AT_PLACE_0), Message(AT_PLACE_0)};
  Kind kind[PLACES] = {};
  bool shared = false;  // two messages at one place, or one that may fit another's

  constexpr Candidates() {
    for (unsigned place = 0; place < PLACES; place++)
      shared = shared || message_place(message[place].word) == place;
    for (const Counting &c : COUNTING) {
      const Message m(binkd_message(c.phrase));
      const unsigned place = message_place(m.word);
      shared = shared || m.text.size() < 4 || kind[place] != Kind::NONE;
      message[place] = m;
      kind[place] = c.kind;
    }
  }
};
constexpr Candidates CANDIDATES;
static_assert(!CANDIDATES.shared, "each message that counts has a place of its own");

constexpr bool told_by_its_words(const Message &m) { return m.text.size() <= 24; }
constexpr bool all_told_by_their_words() {
  for (const Counting &c : COUNTING)
    if (!told_by_its_words(Message(binkd_message(c.phrase))))
      return false;
  return true;
}
static_assert(all_told_by_their_words(), "three words tell every message");

// One word: not empty, no space in it.
bool is_one_word(std::string_view text) {
  return !text.empty() && text.find(' ') == std::string_view::npos;
}

// Whether name ends in ".req", in any case.
bool is_request_name(std::string_view name) {
  static const char SUFFIX[] = ".req";
  const size_t len = sizeof SUFFIX - 1;
  if (name.size() < len)
    return false;
  const char *end = name.data() + name.size() - len;
  for (size_t i = 0; i < len; i++) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != SUFFIX[i])
      return false;
  }
  return true;
}

// Reads a text from its start, piece by piece, a byte at a time; each step
// that does not find what it looks for leaves the text as it was.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The bytes of text, a literal of known length.
  template <size_t N>
  bool literal(const char (&text)[N]) {
    const size_t n = N - 1;
    if (static_cast<size_t>(end_ - p_) < n)
      return false;
    for (size_t i = 0; i < n; i++)
      if (p_[i] != text[i])
        return false;
    p_ += n;
    return true;
  }

  // A run of one or more bytes that are neither a space nor a comma.
  bool field(std::string_view *run) {
    const char *q = p_;
    while (q != end_ && *q != ' ' && *q != ',')
      q++;
    if (q == p_)
      return false;
    *run = std::string_view(p_, static_cast<size_t>(q - p_));
    p_ = q;
    return true;
  }

  // One or more decimal digits, of any number, taken modulo 2^64.
  bool number(uint64_t *value) {
    const char *q = p_;
    uint64_t v = 0;
    for (; q != end_ && static_cast<unsigned char>(*q - '0') <= 9; q++)
      v = v * 10 + static_cast<uint64_t>(*q - '0');
    if (q == p_)
      return false;
    *value = v;
    p_ = q;
    return true;
  }

  bool at_end() const { return p_ == end_; }

 private:
  const char *p_;
  const char *end_;
};

// A "done" line's fields, from the text after binkd_message(PH_BINKD_DONE):
//   (to ADDR|from ADDR|?), STATUS, S/R: F/F (SENT/RCVD bytes))
struct Done {
  std::string_view address;  // "?" when no address was accepted
  std::string_view status;
  uint64_t sent = 0;
  uint64_t received = 0;
};

// Kept out of line: "done" lines are few, and inlined into the pass its
// loops would crowd out what every line needs.
[[gnu::noinline]] bool parse_done(std::string_view text, Done *done) {
  Cursor c(text);
  uint64_t files;
  const bool address = c.literal("?")
                           ? (done->address = "?", true)
                           : (c.literal("to ") || c.literal("from ")) && c.field(&done->address);
  return address && c.literal(", ") && c.field(&done->status) && c.literal(", S/R: ") &&
         c.number(&files) && c.literal("/") && c.number(&files) && c.literal(" (") &&
         c.number(&done->sent) && c.literal("/") && c.number(&done->received) &&
         c.literal(" bytes))") && c.at_end();
}

// "connection to ADDR failed: REASON"'s text after
// binkd_message(PH_BINKD_CONNECTION); ADDR, the bytes up to the first space,
// goes to *address.
bool failed_connection(std::string_view text, std::string_view *address) {
  size_t n = 0;
  while (n < text.size() && text[n] != ' ')
    n++;
  if (n == 0 || !Cursor(text.substr(n)).literal(" failed:"))
    return false;
  *address = text.substr(0, n);
  return true;
}

std::string_view cut(std::string_view text, size_t most) { return text.substr(0, most); }

}  // namespace

BinkdTracker::BinkdTracker(Counters &counters, ReportWriter &report)
    : counters_(counters), report_(report) {
  // Reserved, not filled: only the states of PIDs met are ever touched.
  states_.reserve(PidTable::CAPACITY);
  called_.reserve(PidTable::CAPACITY);
  texts_.reserve(PidTable::CAPACITY);
  free_texts_.reserve(PidTable::CAPACITY);
}

// The lines that count, told by the candidate at their message's place.
void BinkdTracker::track(const BinkdLine &line) {
  const std::string_view m = line.message;
  const uint64_t first = first_word(m);
  const unsigned place = message_place(first);
  std::string_view rest, address;
  if (!CANDIDATES.message[place].starts(m, first, &rest))
    return;
  switch (CANDIDATES.kind[place]) {
    case Kind::INCOMING: open_session(line.pid, CallDirection::INCOMING, rest); break;
    case Kind::OUTGOING: open_session(line.pid, CallDirection::OUTGOING, rest); break;
    case Kind::SESSION: open_session_of_0_9(line.pid, rest); break;
    case Kind::CALL: take_call(line.pid, rest); break;
    case Kind::CONNECTION:
      if (failed_connection(rest, &address))
        failed_call(line.pid, address);
      break;
    case Kind::UNABLE: unable_to_connect(line.pid); break;
    case Kind::SYS: take_name(line.pid, rest); break;
    case Kind::ADDR: take_address(line, rest); break;
    case Kind::RCVD: take_received(line.pid, rest); break;
    case Kind::DONE: take_done(line.pid, rest); break;
    case Kind::NONE: break;
  }
}

// The state of pid, if it is remembered, now that a line that counts came
// on it: it becomes the most recently used, and its last line is no
// longer a "call to".
BinkdTracker::PidState *BinkdTracker::counting_line_on(uint64_t pid) {
  const uint32_t slot = pids_.use(pid);
  if (slot == PidTable::NONE)
    return nullptr;
  PidState &state = states_[slot];
  state.last_was_call = false;
  return &state;
}

// The state of pid, remembered afresh if it was not: in a full table the
// PID used longest ago is forgotten, and a session open on it is a null.
BinkdTracker::PidState &BinkdTracker::remembered(uint64_t pid) {
  bool added = false;
  const uint32_t slot = pids_.use_or_add(pid, &added);
  if (slot == states_.size()) {
    states_.emplace_back();
    called_.emplace_back();
  }
  PidState &state = states_[slot];
  if (!added)
    return state;
  if (state.open)
    close_without_done(state);
  // Copied from a constant, not from a state made on the stack a moment
  // before: that copy would wait for the stack's narrow writes.
  static constexpr PidState FRESH{};
  state = FRESH;
  return state;
}

void BinkdTracker::open_session(uint64_t pid, CallDirection direction, std::string_view at) {
  PidState &state = remembered(pid);
  if (state.open)  // its PID is reused before its "done"
    close_without_done(state);
  state.open = true;
  state.printed = false;
  state.last_was_call = false;
  state.direction = direction;
  state.system = std::nullopt;
  state.name_len = 0;
  at = cut(at, LONGEST_LINE);
  memcpy(session_texts(state).at, at.data(), at.size());
  state.at_len = static_cast<uint16_t>(at.size());
  counters_.call(direction);
}

// binkd 0.9's "session with HOST (IP)" has no direction word: the session
// is outgoing when the PID's last line that counts was a "call to".
void BinkdTracker::open_session_of_0_9(uint64_t pid, std::string_view at) {
  const uint32_t slot = pids_.use(pid);
  const bool calling = slot != PidTable::NONE && states_[slot].last_was_call;
  open_session(pid, calling ? CallDirection::OUTGOING : CallDirection::INCOMING, at);
}

void BinkdTracker::take_call(uint64_t pid, std::string_view address) {
  if (!is_one_word(address))
    return;
  PidState &state = remembered(pid);
  state.has_called = true;
  state.last_was_call = true;
  // Kept as written, cut to the longest key: the node table takes the key
  // from it, and only when the call fails.
  const std::string_view kept = cut(address, AddressEntry::NAME_MAX);
  memcpy(called_[slot_of(state)].called, kept.data(), kept.size());
  state.called_len = static_cast<uint16_t>(kept.size());
}

// A call to address that never connected: a null, and the system's failed
// call.
void BinkdTracker::failed_call(uint64_t pid, std::string_view address) {
  counting_line_on(pid);
  counters_.null(address);
}

// binkd 0.9's failed call names no address: it is the PID's last "call to".
void BinkdTracker::unable_to_connect(uint64_t pid) {
  PidState *state = counting_line_on(pid);
  if (state == nullptr || !state->has_called)
    counters_.null();
  else
    counters_.null(std::string_view(called_[slot_of(*state)].called, state->called_len));
}

// The open session's first nonempty "SYS" name, as it stands.
void BinkdTracker::take_name(uint64_t pid, std::string_view name) {
  PidState *state = counting_line_on(pid);
  if (state == nullptr || !state->open || state->name_len != 0)
    return;
  name = cut(name, LONGEST_LINE);
  memcpy(texts_[state->texts].name, name.data(), name.size());
  state->name_len = static_cast<uint16_t>(name.size());
}

// The first accepted address of an open session, one word, is the session's.
void BinkdTracker::take_address(const BinkdLine &line, std::string_view address) {
  PidState *state = counting_line_on(line.pid);
  if (state == nullptr || !state->open || state->printed || !is_one_word(address))
    return;
  print_session(*state, texts_[state->texts], line, cut(address, LONGEST_LINE));
  state->printed = true;
}

// The session line, "NAME (ADDR)" with the "at" text, and the address up to
// its "@" (all of it without one) counted in the tally; the session's
// system is the one its later counts go to.
void BinkdTracker::print_session(PidState &state, const SessionTexts &texts, const BinkdLine &line,
                                 std::string_view address) {
  char *p = message_;
  if (state.name_len != 0) {
    memcpy(p, texts.name, state.name_len);
    p += state.name_len;
    *p++ = ' ';
  }
  *p++ = '(';
  memcpy(p, address.data(), address.size());
  p += address.size();
  *p++ = ')';
  tallied_[0] = '(';
  memcpy(tallied_ + 1, address.data(), address.size());
  tallied_[address.size() + 1] = '@';
  const std::string_view identification(tallied_, address.size() + 2);
  SessionEvent session;
  session.direction = state.direction;
  session.date = counters_.date();
  session.time = line.time;
  session.text = std::string_view(message_, static_cast<size_t>(p - message_));
  session.at = std::string_view(texts.at, state.at_len);
  if (report_.writes_names()) {
    if (state.name_len != 0)
      session.system = std::string_view(texts.name, state.name_len);
    session.address = Counters::address_key(identification);
  }
  report_.session_line(session);
  state.system = counters_.session(state.direction, identification);
}

// The system of the session open on pid, once its line is printed; none
// otherwise.
System BinkdTracker::open_system(uint64_t pid) {
  PidState *state = counting_line_on(pid);
  return state != nullptr && state->open ? state->system : std::nullopt;
}

// A ".req" file received is a file request, with or without a session.
void BinkdTracker::take_received(uint64_t pid, std::string_view rest) {
  const System system = open_system(pid);
  if (is_request_name(rest.substr(0, rest.find(' '))))
    counters_.freq(system);
}

// A "done" that parses adds its bytes, and is a null unless it ended "OK"
// with an address, whether or not its PID has an open session (a log may
// begin in the middle of one). It closes the session.
void BinkdTracker::take_done(uint64_t pid, std::string_view text) {
  Done done;
  if (!parse_done(text, &done))
    return;
  const bool named = done.address != "?";
  const System system = open_system(pid);
  if (named)
    counters_.bytes(done.sent, done.received, done.address);
  else
    counters_.bytes(done.sent, done.received, system);
  if (done.status != "OK" || !named) {
    if (named)
      counters_.null(done.address);
    else
      counters_.null(system);
  }
  PidState *state = counting_line_on(pid);
  if (state == nullptr || !state->open)
    return;
  state->open = false;
  give_back_texts(*state);
  if (!state->has_called)  // nothing left to remember of it
    pids_.forget(slot_of(*state));
}

void BinkdTracker::close_without_done(PidState &state) {
  state.open = false;
  give_back_texts(state);
  counters_.null(state.system);
}

// The texts slot of state's session, taken from those given back (the last
// first) or added when none is.
BinkdTracker::SessionTexts &BinkdTracker::session_texts(PidState &state) {
  if (state.texts == NO_TEXTS) {
    if (free_texts_.empty()) {
      state.texts = static_cast<uint16_t>(texts_.size());
      texts_.emplace_back();
    } else {
      state.texts = free_texts_.back();
      free_texts_.pop_back();
    }
  }
  return texts_[state.texts];
}

void BinkdTracker::give_back_texts(PidState &state) {
  if (state.texts == NO_TEXTS)
    return;
  free_texts_.push_back(state.texts);
  state.texts = NO_TEXTS;
}
