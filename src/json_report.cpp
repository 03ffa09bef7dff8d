/*
 * Writes one JSON object piece by piece while a log is read, with the callbacks adding their
 * members in turn through json_. checking_file or too_few_parameters must come first, as they open
 * the object. please_wait then begins the events array, which session_line and file_request_line
 * fill until end_of_pass ends it and adds the totals and tables. error_level comes last and closes
 * what is still open. The count in open_ carries the nesting from call to call, so the closing
 * works after a full pass, after one cut short and where no pass began.
 */
#include "json_report.h"

#include <cstdint>

// Writes nothing, as the object is opened by whichever of the next two methods is called.
void JsonReport::begin(const std::vector<std::string> &) {}

// Opens the object itself, since checking_file is not called on this path; the document then holds
// just the error and the level.
void JsonReport::too_few_parameters() {
  json_.begin_object();
  open_++;
  error("Too few parameters.");
}

void JsonReport::checking_file(std::string_view path) {
  json_.begin_object();
  open_++;
  json_.name("program");
  json_.utf8_string("quorvel");
  json_.name("version");
  json_.utf8_string(version_);
  json_.name("log");
  json_.utf8_string(path);
}

void JsonReport::file_does_not_exist(std::string_view path) {
  error("File '" + std::string(path) + "' does not exist.");
}

// From here open_ is 2, and what is written next lands in the array, so no named member may follow
// until end_of_pass has ended it.
void JsonReport::please_wait() {
  json_.name("events");
  json_.begin_array();
  open_++;
  out_.flush();
}

namespace {

// The names of the members that the events and the table rows repeat.
namespace member {
constexpr JsonMember type{"type"};
constexpr JsonMember direction{"direction"};
constexpr JsonMember date{"date"};
constexpr JsonMember time{"time"};
constexpr JsonMember system{"system"};
constexpr JsonMember text{"text"};
constexpr JsonMember at{"at"};
constexpr JsonMember address{"address"};
constexpr JsonMember name{"name"};
constexpr JsonMember first_date{"first_date"};
constexpr JsonMember last_date{"last_date"};
constexpr JsonMember calls_in{"calls_in"};
constexpr JsonMember calls_out{"calls_out"};
constexpr JsonMember to_bbs{"to_bbs"};
constexpr JsonMember nulls{"nulls"};
constexpr JsonMember freqs{"freqs"};
constexpr JsonMember bytes_sent{"bytes_sent"};
constexpr JsonMember bytes_received{"bytes_received"};
constexpr JsonMember sessions{"sessions"};
constexpr JsonMember share{"share"};
constexpr JsonMember in{"in"};
constexpr JsonMember out{"out"};
constexpr JsonMember failed{"failed"};
}  // namespace member

constexpr JsonWord SESSION{"session"};
constexpr JsonWord IN{"in"};
constexpr JsonWord OUT{"out"};
constexpr JsonWord FILE_REQUEST{"file_request"};

// What every event of a kind starts with, up to the date's name.
constexpr auto SESSION_IN =
    JsonLead<0>() + member::type + SESSION + member::direction + IN + member::date;
// The lead already ends with the date's name, so the next thing written after it has to be the
// date's value.
constexpr auto SESSION_OUT =
    JsonLead<0>() + member::type + SESSION + member::direction + OUT + member::date;
constexpr auto FILE_REQUEST_LEAD = JsonLead<0>() + member::type + FILE_REQUEST + member::date;

// An absent text becomes null, while one that is present but empty is still written as a string,
// so a reader can tell the two apart.
void optional_log_string(JsonLineObject &line, const std::optional<std::string_view> &text) {
  if (text)
    line.log_string(*text);
  else
    line.null();
}

void optional_log_string_in(JsonLineObject &line, const JsonLogText &whole,
                            const std::optional<std::string_view> &part) {
  if (part)
    line.log_string_in(whole, *part);
  else
    line.null();
}

}  // namespace

// The one-piece way is tried first. When it returns false it has put nothing into the line, so
// session_members can start from the lead without repeating a member.
void JsonReport::session_line(const SessionEvent &session) {
  JsonLineObject line = json_.begin_line_object();
  if (!session_in_one_piece(line, session))
    session_members(line, session);
  line.end();
  out_.end_line();
}

// Names, order and null handling must stay in step with session_in_one_piece: which of the two
// runs depends on the length of the texts alone, and the output must not show it.
void JsonReport::session_members(JsonLineObject &line, const SessionEvent &session) {
  if (session.direction == CallDirection::INCOMING)
    line.lead(SESSION_IN);
  else
    line.lead(SESSION_OUT);
  line.log_string(session.date);
  line.name(member::time);
  line.log_string(session.time);
  // The system and the address are mostly parts of the text.
  const JsonLogText text(session.text);
  line.name(member::system);
  optional_log_string_in(line, text, session.system);
  line.name(member::text);
  line.log_string(text);
  line.name(member::at);
  line.log_string(session.at);
  line.name(member::address);
  optional_log_string_in(line, text, session.address);
}

namespace {

// The room the members of a session take at most, or more than
// JsonLineObject::ROOM where its texts are too long for one piece.
size_t session_room(const SessionEvent &session) {
  const size_t texts = session.date.size() + session.time.size() + session.text.size() +
                       session.at.size() + (session.system ? session.system->size() : 0) +
                       (session.address ? session.address->size() : 0);
  // The plain sum is already over the limit here, so it is returned as it is and the caller
  // declines.
  if (texts > JsonLineObject::ROOM)
    return texts;
  // SESSION_OUT stands for both leads, being the longer one: "out" has a letter more than "in".
  const size_t names = sizeof SESSION_OUT + sizeof member::time + sizeof member::system +
                       sizeof member::text + sizeof member::at + sizeof member::address;
  return names + 6 * JsonLineObject::log_string_room(0) + 6 * texts;
}

char *optional_log_string_in(char *dst, const JsonLogText &whole,
                             const std::optional<std::string_view> &part) {
  return part ? JsonLineObject::put_log_string_in(dst, whole, *part)
              : JsonLineObject::put_null(dst);
}

}  // namespace

bool JsonReport::session_in_one_piece(JsonLineObject &line, const SessionEvent &session) {
  const size_t room = session_room(session);
  if (room > JsonLineObject::ROOM)
    return false;
  using J = JsonLineObject;
  // The put_ functions write at the cursor and return where the next one goes, so each result has
  // to be kept. The room asked for must cover them all: a member added here needs its name and its
  // string counted in session_room too.
  char *at = line.put_begin(room);
  if (session.direction == CallDirection::INCOMING)
    at = J::put_lead(at, SESSION_IN);
  else
    at = J::put_lead(at, SESSION_OUT);
  at = J::put_log_string(at, session.date);
  at = J::put_name(at, member::time);
  at = J::put_log_string(at, session.time);
  const JsonLogText text(session.text);
  at = J::put_name(at, member::system);
  at = optional_log_string_in(at, text, session.system);
  at = J::put_name(at, member::text);
  at = J::put_log_string_in(at, text, session.text);
  at = J::put_name(at, member::at);
  at = J::put_log_string(at, session.at);
  at = J::put_name(at, member::address);
  at = optional_log_string_in(at, text, session.address);
  line.put_end(at);
  return true;
}

void JsonReport::file_request_line(const FileRequestEvent &request) {
  JsonLineObject line = json_.begin_line_object();
  line.lead(FILE_REQUEST_LEAD);
  line.log_string(request.date);
  line.name(member::time);
  line.log_string(request.time);
  line.name(member::name);
  line.log_string(request.name);
  line.name(member::address);
  optional_log_string(line, request.address);
  line.end();
  out_.end_line();
}

// The array has to end before anything else is written, because what follows are named members of
// the outer object. Lowering open_ from 2 to 1 keeps error_level from ending the array a second
// time.
void JsonReport::end_of_pass(Counters &counters) {
  json_.end_array();  // the events
  open_--;
  const LogTotals &t = counters.totals();
  json_.name(member::first_date);
  json_.log_string(t.first_date.view());
  json_.name(member::last_date);
  json_.log_string(t.last_date.view());
  totals(t);
  addresses(counters.tally(), t);
  nodes(counters.nodes());
  days(counters.days());
}

// The object begins and ends within this method, so open_ is left alone; the tables below do the
// same with their arrays.
void JsonReport::totals(const LogTotals &t) {
  json_.name("totals");
  json_.begin_object();
  json_.name(member::calls_in);
  json_.number(t.calls_in);
  json_.name(member::calls_out);
  json_.number(t.calls_out);
  json_.name(member::to_bbs);
  json_.number(t.to_bbs);
  json_.name(member::nulls);
  json_.number(t.nulls);
  json_.name(member::freqs);
  json_.number(t.freqs);
  json_.name(member::bytes_sent);
  json_.number(t.bytes_sent);
  json_.name(member::bytes_received);
  json_.number(t.bytes_received);
  // As the address table's header counts them, in 32 bits.
  json_.name("mailer_connections");
  // With 3 calls in, 1 handed to the BBS and 1 out this is 3 - 1 + 1 = 3. More handed over than
  // came in can take it below zero, hence the signed cast.
  json_.signed_number(static_cast<int32_t>(t.calls_in - t.to_bbs + t.calls_out));
  json_.end_object();
}

void JsonReport::addresses(AddressTally &tally, const LogTotals &t) {
  // The address table's divisor, in floating point as the table takes it.
  const double divisor = static_cast<double>(t.calls_in) - static_cast<double>(t.to_bbs) +
                         static_cast<double>(t.calls_out);
  // The terms were converted before the subtraction, so the divisor can be truly negative instead
  // of wrapping round. With a divisor of 3, an entry with 1 call gets a share of 33.3.
  JsonShares shares(divisor);
  json_.name("addresses");
  json_.begin_array();
  for (const AddressEntry &entry : tally.entries()) {
    JsonLineObject line = json_.begin_line_object();
    line.name(member::address);
    line.log_string(entry.name_view());
    line.numbers(json_number(member::sessions, entry.calls));
    line.name(member::share);
    // Zero and negative divisors have no meaningful percentage, so the member stays in the row
    // with null as its value.
    if (divisor > 0)
      line.share(shares, entry.calls);
    else
      line.null();
    line.end();
  }
  json_.end_array();
}

// A null table still gives an empty array, so the member is present whether or not nodes were
// counted.
void JsonReport::nodes(const NodeTable *nodes) {
  json_.name("nodes");
  json_.begin_array();
  if (nodes) {
    for (const NodeRow &row : *nodes) {
      JsonLineObject line = json_.begin_line_object();
      line.name(member::address);
      line.log_string(row.address());
      line.numbers(json_number(member::in, row.in), json_number(member::out, row.out),
                   json_number(member::failed, row.failed), json_number(member::freqs, row.freqs),
                   json_number(member::bytes_sent, row.bytes_sent),
                   json_number(member::bytes_received, row.bytes_received));
      line.name(member::first_date);
      line.log_string(row.first_date());
      line.name(member::last_date);
      line.log_string(row.last_date());
      line.end();
    }
  }
  json_.end_array();
}

// Like nodes, writes an empty array for a null table. The row for undated lines has an empty
// string as its date.
void JsonReport::days(const DayTable *days) {
  json_.name("days");
  json_.begin_array();
  if (days) {
    for (const DayRow &row : *days) {
      JsonLineObject line = json_.begin_line_object();
      line.name(member::date);
      line.log_string(row.date());
      line.numbers(json_number(member::calls_in, row.calls_in),
                   json_number(member::calls_out, row.calls_out),
                   json_number(member::to_bbs, row.to_bbs), json_number(member::nulls, row.nulls),
                   json_number(member::freqs, row.freqs),
                   json_number(member::bytes_sent, row.bytes_sent),
                   json_number(member::bytes_received, row.bytes_received),
                   json_number(member::sessions, row.sessions));
      line.end();
    }
  }
  json_.end_array();
}

void JsonReport::read_error(std::string_view path) {
  error("Error reading file '" + std::string(path) + "'.");
}

// Adds a named member, so the outer object must be the innermost open container: read_error
// belongs after end_of_pass, not amid the events.
void JsonReport::error(const std::string &message) {
  json_.name("error");
  json_.utf8_string(message);
}

void JsonReport::error_level(int level) {
  // A pass cut short by a failed write leaves its events open.
  for (; open_ > 1; open_--)
    json_.end_array();
  // Ends the outer object without looking at open_, so one of the opening methods must have run
  // before.
  json_.name("error_level");
  json_.signed_number(level);
  json_.end_object();
  open_ = 0;
}
