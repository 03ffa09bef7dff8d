#include "report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "number_field.h"

namespace {

// An address row ends in " - %4d (%4.1f%%)", which depends on its count
// alone; a hub's many rows share few counts, so each small count's ending is
// formatted once and then copied.
class RowEndings {
 public:
  explicit RowEndings(double divisor) : divisor_(divisor) {}

  std::string_view of(uint32_t calls) {
    if (calls < CACHED && len_[calls] != 0)
      return std::string_view(text_[calls], len_[calls]);
    char *text = calls < CACHED ? text_[calls] : scratch_;
    int n = snprintf(text, ROOM, " - %4d (%4.1f%%)", static_cast<int32_t>(calls),
                     static_cast<double>(calls) * 100 / divisor_);
    size_t len = n > 0 && static_cast<size_t>(n) < ROOM ? static_cast<size_t>(n) : 0;
    if (calls < CACHED)
      len_[calls] = static_cast<unsigned char>(len);
    return std::string_view(text, len);
  }

 private:
  static const uint32_t CACHED = 256;
  static const size_t ROOM = 48;  // " - ", ten digits, " (", a share of up to 4e11, "%)"
  double divisor_;
  unsigned char len_[CACHED] = {};  // 0 while that count's ending is not made yet
  char text_[CACHED][ROOM];
  char scratch_[ROOM];
};

}  // namespace

void Report::begin(const std::vector<std::string> &args) {
  banner();
  command_line(args);
}

void Report::banner() {
  out_.put("\nQuorvel v1.2");
  out_.put("\nAuthor: the Quorvel developers");
}

void Report::command_line(const std::vector<std::string> &args) {
  out_.put("\n\nCommand Line = ");
  for (const std::string &arg : args) {
    out_.put_name(arg);
    out_.put(" ");
  }
}

void Report::too_few_parameters() {
  out_.put("\nToo few parameters.");
  out_.put("\nUsage: quorvel <file_log>");
}

void Report::checking_file(std::string_view path) {
  out_.put("\nChecking file ");
  out_.put_name(path);
}

void Report::file_does_not_exist(std::string_view path) {
  out_.put("\nFile '");
  out_.put_name(path);
  out_.put("' does not exist.");
}

void Report::error_level(int level) {
  char line[40];
  int n = snprintf(line, sizeof line, "\n\nErrorLevel = %i\n", level);
  out_.put(std::string_view(line, static_cast<size_t>(n)));
}

void Report::please_wait() {
  out_.put("\nPlease wait...\n");
  out_.flush();
}

void Report::session_line(CallDirection direction, std::string_view message,
                          std::string_view connect_info) {
  out_.put(direction == CallDirection::INCOMING ? std::string_view("\nConnection from ")
                                                : std::string_view("\nConnected to "));
  out_.put_log_text(message);
  out_.put(" at ");
  out_.put_log_text(connect_info);
  out_.end_line();
}

void Report::session_line(const SessionEvent &session) {
  session_line(session.direction, session.text, session.at);
}

void Report::file_request_line(const FileRequestEvent &request) { file_request_line(request.name); }

void Report::file_request_line(std::string_view name) {
  // The corner and line are code page 437's box-drawing characters.
  out_.put("\n \xC0\xC4 File Request of ");
  out_.put_log_text(name);
  out_.end_line();
}

void Report::end_of_pass(Counters &counters) {
  totals(counters.totals());
  address_table(counters.tally(), counters.totals());
  if (const NodeTable *nodes = counters.nodes())
    node_table(*nodes);
  if (const DayTable *days = counters.days())
    day_table(*days);
}

void Report::totals(const LogTotals &totals) {
  out_.put("\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec.");
  out_.put("\n");
  out_.put_log_text(totals.first_date.view());
  out_.put(" to ");
  out_.put_log_text(totals.last_date.view());
  char line[160];
  int n = snprintf(line, sizeof line, "   %6d     %6d  %6d  %6d  %6u%8" PRIu64 "k%8" PRIu64 "k",
                   static_cast<int32_t>(totals.calls_in), static_cast<int32_t>(totals.calls_out),
                   static_cast<int32_t>(totals.to_bbs), static_cast<int32_t>(totals.nulls),
                   totals.freqs, totals.bytes_sent / 1024, totals.bytes_received / 1024);
  out_.put(std::string_view(line, static_cast<size_t>(n)));
}

void Report::address_table(const AddressTally &tally, const LogTotals &totals) {
  uint32_t total = totals.calls_in - totals.to_bbs + totals.calls_out;
  char header[96];
  int n = snprintf(header, sizeof header,
                   "\n\nAddress          Calls (%%) [Total mailer connections: %d]",
                   static_cast<int32_t>(total));
  out_.put(std::string_view(header, static_cast<size_t>(n)));
  // The share's divisor is taken in floating point, so that it may be zero
  // or negative without wrapping.
  RowEndings endings(static_cast<double>(totals.calls_in) - static_cast<double>(totals.to_bbs) +
                     static_cast<double>(totals.calls_out));
  for (const AddressEntry &entry : tally.entries()) {
    std::string_view name = entry.name_view();
    out_.put("\n");
    out_.put_log_text(name);
    // 15 characters wide; a longer name is followed by 20 spaces.
    out_.put(std::string_view("                    ", name.size() <= 15 ? 15 - name.size() : 20));
    out_.put(endings.of(entry.calls));
  }
}

void Report::read_error(std::string_view path) {
  out_.put("\nError reading file '");
  out_.put_name(path);
  out_.put("'.");
}

namespace {

// Spaces enough for the widest field a table row pads, copied by that
// field's width from wherever its text ends.
const char SPACES[] = "                    ";
static_assert(sizeof SPACES - 1 >= NodeRow::KEY_MAX, "spaces for an address's field");

// A node row's dates at `at`, with the gaps before them and no spaces after
// the last text of the line; returns the end of what shows.
char *put_row_dates(char *at, const NodeRow &row) {
  const size_t first = row.first_date().size();
  const size_t last = row.last_date().size();
  if (first == 0 && last == 0)
    return at;
  memcpy(at, "  ", 2);
  memcpy(at + 2, row.first_chars, NodeRow::DATE_MAX);
  if (last == 0)
    return at + 2 + first;
  at += 2 + NodeRow::DATE_MAX;
  memset(at - (NodeRow::DATE_MAX - first), ' ', NodeRow::DATE_MAX - first);
  memcpy(at, "  ", 2);
  memcpy(at + 2, row.last_chars, NodeRow::DATE_MAX);
  return at + 2 + last;
}

}  // namespace

// One line per remote system, in the order each first counted:
//   Address  its key, 19 columns
//   In, Out  its sessions by the direction of the session line
//   Failed   its calls that never made a session
//   Freq's   the file requests in its sessions
//   KB/Sent, KB/Rec.  its bytes each way in KB, rounded down, as the totals
//   First, Last  the dates of the first and the last line that counted for it
// Counters are right-aligned and widen, never cut, past their columns.
void Report::node_table(const NodeTable &nodes) {
  out_.put(
      "\n\nAddress                  In     Out  Failed  Freq's   KB/Sent   KB/Rec.  First   "
      "Last");
  // A whole row but its line feed: the address and its padding, the
  // counters, the dates and the gaps before them. The dates are copied by
  // their fixed widths, so there is room for both whole.
  char line[NodeRow::KEY_MAX + 4 * (1 + number_field_room(7)) + 2 * (2 + number_field_room(8)) + 2 +
            NodeRow::DATE_MAX + 2 + NodeRow::DATE_MAX + NodeRow::KEY_MAX];
  for (const NodeRow &row : nodes) {
    // The key's bytes by their fixed width, those past its end made spaces.
    char *at = line;
    const size_t address_len = row.address().size();
    memcpy(at, row.key_chars, NodeRow::KEY_MAX);
    memcpy(at + address_len, SPACES, NodeRow::KEY_MAX);  // what passes the field is written over
    at += NodeRow::KEY_MAX;
    for (uint32_t count : {row.in, row.out, row.failed, row.freqs}) {
      *at++ = ' ';
      at = put_number_field(at, count, 7);
    }
    for (uint64_t bytes : {row.bytes_sent, row.bytes_received}) {
      *at++ = ' ';
      at = put_number_field(at, bytes / 1024, 8);
      *at++ = 'k';
    }
    at = put_row_dates(at, row);
    // The row's own characters are all shown as they are, so the whole row
    // goes through the log text's terminal-safe copy in one piece.
    out_.put("\n");
    out_.put_log_text(std::string_view(line, static_cast<size_t>(at - line)));
  }
}

// One line per date, in the order each was first taken, the undated counts
// first where there are any, in the columns of the totals line:
//   Date     the date, in the 16 columns of the totals' date range
//   CallsIn ... KB/Rec.  the totals line's counters, counted on that date,
//            with a space kept before a KB count that widens its column
//   Sessions the session lines on that date
void Report::day_table(const DayTable &days) {
  out_.put(
      "\n\nDate              CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec.  "
      "Sessions");
  // Before each counter, the spaces that set it in its column.
  static const size_t GAPS[] = {3, 5, 2, 2, 2};
  static const size_t DATE_COLUMNS = 16;
  static_assert(TableDate::MAX <= DATE_COLUMNS && DATE_COLUMNS < sizeof SPACES,
                "a date fits its columns");
  char line[DATE_COLUMNS + 3 + 5 + 2 + 2 + 2 + 5 * number_field_room(6) +
            2 * (2 + number_field_room(7)) + 2 + number_field_room(8) + TableDate::MAX];
  for (const DayRow &row : days) {
    // The date's bytes by their fixed width, then spaces to its columns' end.
    char *at = line;
    const size_t date_len = row.date().size();
    memcpy(at, row.date_text.chars, TableDate::MAX);
    memcpy(at + date_len, SPACES, DATE_COLUMNS);  // what passes the field is written over
    at += DATE_COLUMNS;
    const uint32_t calls[] = {row.calls_in, row.calls_out, row.to_bbs, row.nulls, row.freqs};
    for (size_t i = 0; i < 5; i++) {
      memset(at, ' ', GAPS[i]);
      at = put_number_field(at + GAPS[i], calls[i], 6);
    }
    for (uint64_t bytes : {row.bytes_sent, row.bytes_received}) {
      *at++ = ' ';
      at = put_number_field(at, bytes / 1024, 7);
      *at++ = 'k';
    }
    memset(at, ' ', 2);
    at = put_number_field(at + 2, row.sessions, 8);
    // As a node row: all of it shows as it is, so it is copied in one piece.
    out_.put("\n");
    out_.put_log_text(std::string_view(line, static_cast<size_t>(at - line)));
  }
}
