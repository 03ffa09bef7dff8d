#include "session_tracker.h"

#include <cstring>
#include <optional>

namespace {

const size_t TAG_COLUMN = 18;  // the program tag is columns 18-21
const size_t TAG_LEN = 4;
const size_t MESSAGE_COLUMN = 23;       // where the message text starts
const size_t CONNECT_INFO_COLUMN = 31;  // the text after "Connect " at column 23
// Connect information of up to 32 characters is copied as 32: a line that
// holds "Connect " has at least its 8 characters, so those 32 end within the
// padding behind it.
const size_t SHORT_CONNECT_INFO = 32;
static_assert(CONNECT_INFO_COLUMN + SHORT_CONNECT_INFO - PHRASE_TEXTS[PH_CONNECT].size() <=
                  SCAN_PADDING,
              "the copy reads within the padding behind a connect line");
const size_t REQUEST_MARK_COLUMN = 36;  // set to "(" on a "File Request" line
const size_t REQUEST_NAME_COLUMN = 37;  // where the requested name starts
// A time with hundredths of a second ("07:12:20.14") fills columns 9-19 and
// moves everything after it 3 columns on.
const size_t TIME_COLUMN = 9;
const size_t TIME_LEN = 8;                           // "hh:mm:ss" in columns 9-16
const char TIME_WITH_HUNDREDTHS[] = "dd:dd:dd.dd ";  // d: a digit; then the space at column 20
const size_t HUNDREDTHS_COLUMN = 17;                 // ".hh"
const size_t HUNDREDTHS_LEN = 3;

bool has(PhraseSet found, Phrase p) { return (found & phrase_bit(p)) != 0; }

// The value of a byte count token: blanks, an optional sign, decimal
// digits; no digits give 0. The value wraps modulo 2^64, and a negative one
// subtracts.
uint64_t token_value(std::string_view token) {
  size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || token[i] == '\t'))
    i++;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-'))
    negative = token[i++] == '-';
  uint64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; i++)
    value = value * 10 + static_cast<uint64_t>(token[i] - '0');
  return negative ? 0 - value : value;
}

// Where keyword first stands in line, or npos. A keyword's first byte is
// rare in a line, so memchr jumps between its places.
size_t find_keyword(std::string_view line, std::string_view keyword) {
  const char *text = line.data();
  for (size_t at = 0; at + keyword.size() <= line.size(); at++) {
    const void *first = memchr(text + at, keyword[0], line.size() - keyword.size() + 1 - at);
    if (first == nullptr)
      return std::string_view::npos;
    at = static_cast<size_t>(static_cast<const char *>(first) - text);
    if (memcmp(text + at, keyword.data(), keyword.size()) == 0)
      return at;
  }
  return std::string_view::npos;
}

// The count in the word after the first keyword ("2/41250" in "Received:
// 2/41250"): what follows the word's first "/". A word without "/", or a
// line without the keyword, gives 0.
uint64_t count_after(std::string_view line, std::string_view keyword) {
  size_t at = find_keyword(line, keyword);
  if (at == std::string_view::npos)
    return 0;
  size_t i = at + keyword.size();
  while (i < line.size() && line[i] == ' ')
    i++;
  while (i < line.size() && line[i] != ' ' && line[i] != '/')
    i++;
  if (i == line.size() || line[i] == ' ')
    return 0;
  size_t stop = ++i;  // after the "/", to the end of the word
  while (stop < line.size() && line[stop] != ' ')
    stop++;
  return token_value(line.substr(i, stop - i));
}

// Whether columns 9-19 hold a time with hundredths of a second, with a
// space after it at column 20.
bool has_hundredths(std::string_view line) {
  const size_t layout_len = sizeof TIME_WITH_HUNDREDTHS - 1;
  if (line.size() < TIME_COLUMN + layout_len || line[HUNDREDTHS_COLUMN] != '.')
    return false;
  for (size_t i = 0; i < layout_len; i++) {
    char c = line[TIME_COLUMN + i];
    char want = TIME_WITH_HUNDREDTHS[i];
    if (want == 'd' ? c < '0' || c > '9' : c != want)
      return false;
  }
  return true;
}

// Columns 9-16, the time, or what the line has of them.
std::string_view time_of(std::string_view line) {
  return line.size() > TIME_COLUMN ? line.substr(TIME_COLUMN, TIME_LEN) : "";
}

// The remote's name on its identification text: what stands before the
// first "(", trailing spaces cut; none where that is nothing or there is no
// "(".
std::optional<std::string_view> system_name(std::string_view text) {
  size_t open = text.find('(');
  if (open == std::string_view::npos)
    return std::nullopt;
  std::string_view name = text.substr(0, open);
  while (!name.empty() && name.back() == ' ')
    name.remove_suffix(1);
  if (name.empty())
    return std::nullopt;
  return name;
}

}  // namespace

SessionTracker::SessionTracker(const PhraseScanner &scanner, Counters &counters,
                               ReportWriter &report)
    : scanner_(scanner), counters_(counters), report_(report) {}

void SessionTracker::take_date(std::string_view line) {
  // Any line that holds a colon is dated, whatever its columns 2-7 hold;
  // most hold one at column 11, in the time.
  if (!(line.size() > 11 && line[11] == ':') && line.find(':') == std::string_view::npos)
    return;
  std::string_view date = date_of(line);
  counters_.take_date(date);
}

// The line in the tracker's own buffer, for the rules that write into it.
char *SessionTracker::writable_copy(std::string_view line) {
  if (line.data() != line_)
    memcpy(line_, line.data(), line.size());
  return line_;
}

// Whatever program wrote the line, its tag reads "BINK", so that "BINK
// begin", "BINK Intro" and "BINK Script" match under any tag. A line of 18
// to 21 characters becomes one of 22; a shorter one has no tag.
bool SessionTracker::tag_reads_bink(std::string_view line) {
  return line.size() < TAG_COLUMN || (line.size() >= TAG_COLUMN + TAG_LEN &&
                                      memcmp(line.data() + TAG_COLUMN, "BINK", TAG_LEN) == 0);
}

// The line with its tag set to "BINK", in the tracker's own buffer. The
// reader's marks do not hold for the changed line, so it has none.
MarkedText SessionTracker::with_bink_tag(std::string_view line) {
  char *copy = writable_copy(line);
  memcpy(copy + TAG_COLUMN, "BINK", TAG_LEN);
  MarkedText changed;
  changed.text = std::string_view(
      copy, line.size() > TAG_COLUMN + TAG_LEN ? line.size() : TAG_COLUMN + TAG_LEN);
  return changed;
}

// A line whose time has hundredths of a second, read as if they were not
// there, in the tracker's own buffer.
std::string_view SessionTracker::without_hundredths(std::string_view line) {
  memcpy(line_, line.data(), HUNDREDTHS_COLUMN);
  size_t rest = line.size() - HUNDREDTHS_COLUMN - HUNDREDTHS_LEN;
  memcpy(line_ + HUNDREDTHS_COLUMN, line.data() + HUNDREDTHS_COLUMN + HUNDREDTHS_LEN, rest);
  return std::string_view(line_, HUNDREDTHS_COLUMN + rest);
}

PhraseSet SessionTracker::phrases_of(const MarkedText &line) const {
  return scanner_.phrases_in(line, connected_ ? AFTER_CONNECT_PHRASES : EVERY_LINE_PHRASES);
}

void SessionTracker::track(const MarkedText &read) {
  take_date(read.text);
  std::string_view line = read.text;
  // Dropping the hundredths adds and removes no phrase (no phrase holds a
  // digit or a dot), so the marks of the line as read still find them.
  if (has_hundredths(line))
    line = without_hundredths(line);
  PhraseSet found;
  if (tag_reads_bink(line)) {
    found = phrases_of(read);
  } else {
    MarkedText tagged = with_bink_tag(line);
    line = tagged.text;
    found = phrases_of(tagged);
  }
  track_calls(line, found);
}

// The calls, on a line in the plain columns whose tag reads "BINK", with
// the phrases it holds.
void SessionTracker::track_calls(std::string_view line, PhraseSet found) {
  if (connected_)
    decide_call(line, found);

  // Whatever the state of the call:
  if (has(found, PH_RING))
    direction_ = CallDirection::INCOMING;
  if (has(found, PH_DIALING))  // after "Ring": a line with both is outgoing
    direction_ = CallDirection::OUTGOING;
  if (has(found, PH_CONNECT)) {
    connected_ = true;
    counters_.call(direction_);
    take_connect_info(line);
  }
  if (has(found, PH_FILE_REQUEST))
    line = take_file_request(line, &found);
  if (has(found, PH_RECEIVED))
    add_byte_counts(line);
  if (has(found, PH_SPAWNING_BBS))
    counters_.to_bbs();
}

// The line after a connect: it ends the call, is passed over, or decides it.
void SessionTracker::decide_call(std::string_view line, PhraseSet found) {
  if (PhraseSet ends = found & END_OF_CALL_PHRASES) {
    for (; ends != 0; ends &= ends - 1)  // a null for each of them
      counters_.null();
    connected_ = false;
    direction_ = CallDirection::NONE;
    return;
  }
  if ((found & PASS_OVER_PHRASES) != 0 || line.empty())
    return;
  connected_ = false;
  if ((found & NULL_CALL_PHRASES) != 0)
    counters_.null();
  else if ((found & NO_SESSION_PHRASES) == 0)
    print_session(line);
  direction_ = CallDirection::NONE;
}

// The remote's identification line: the session line, and its address
// tallied; its system is the latest session's from now on.
void SessionTracker::print_session(std::string_view line) {
  SessionEvent session;
  session.direction = direction_;
  session.date = counters_.date();
  session.time = time_of(line);
  session.text = line.size() > MESSAGE_COLUMN ? line.substr(MESSAGE_COLUMN) : "";
  session.at = std::string_view(connect_info_, connect_info_len_);
  // Counted first: the address a report writes is then the key of the
  // system's row, and the line is not looked over for it again.
  latest_ = counters_.session(direction_, line);
  if (report_.writes_names()) {
    session.system = system_name(session.text);
    session.address = counters_.session_address(latest_, line);
  }
  report_.session_line(session);
}

void SessionTracker::take_connect_info(std::string_view line) {
  connect_info_len_ = line.size() > CONNECT_INFO_COLUMN ? line.size() - CONNECT_INFO_COLUMN : 0;
  // Most are short: a copy of fixed size, without a call.
  if (connect_info_len_ <= SHORT_CONNECT_INFO)
    memcpy(connect_info_, line.data() + CONNECT_INFO_COLUMN, SHORT_CONNECT_INFO);
  else
    memcpy(connect_info_, line.data() + CONNECT_INFO_COLUMN, connect_info_len_);
}

// Counts a file request and prints its line. Column 36 becomes "(" for the
// rest of the line's steps (on a line of exactly 36 characters that
// lengthens it by one), and the phrases they look for are looked for again
// if that changed the line.
std::string_view SessionTracker::take_file_request(std::string_view line, PhraseSet *found) {
  counters_.freq(latest_);
  if (line.size() == REQUEST_MARK_COLUMN ||
      (line.size() > REQUEST_MARK_COLUMN && line[REQUEST_MARK_COLUMN] != '(')) {
    char *copy = writable_copy(line);
    copy[REQUEST_MARK_COLUMN] = '(';
    line = std::string_view(
        copy, line.size() > REQUEST_MARK_COLUMN ? line.size() : REQUEST_MARK_COLUMN + 1);
    const PhraseSet later = phrase_bit(PH_RECEIVED) | phrase_bit(PH_SPAWNING_BBS);
    *found = (*found & ~later) | scanner_.phrases_in(line, later);
  }
  std::string_view name;
  if (line.size() > REQUEST_NAME_COLUMN) {
    name = line.substr(REQUEST_NAME_COLUMN);
    name = name.substr(0, name.find(')'));
  }
  FileRequestEvent request;
  request.date = counters_.date();
  request.time = time_of(line);
  request.name = name;
  request.address = counters_.address_of(latest_);
  report_.file_request_line(request);
  return line;
}

// A transfer summary line ("Received: 2/41250 Sent: 1/10240"): the received
// count after the first "/" of the word after the first "Received:", the
// sent count likewise after "Sent:".
void SessionTracker::add_byte_counts(std::string_view line) {
  const uint64_t received = count_after(line, PHRASE_TEXTS[PH_RECEIVED]);
  counters_.bytes(count_after(line, PHRASE_TEXTS[PH_SENT]), received, latest_);
}
