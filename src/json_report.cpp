#include "json_report.h"

#include <cstdint>

void JsonReport::begin(const std::vector<std::string> &) {}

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

void JsonReport::please_wait() {
  json_.name("events");
  json_.begin_array();
  open_++;
  out_.flush();
}

void JsonReport::optional_log_string(const std::optional<std::string_view> &text) {
  if (text)
    json_.log_string(*text);
  else
    json_.null();
}

void JsonReport::session_line(const SessionEvent &session) {
  json_.begin_object();
  json_.name(names_.type);
  json_.utf8_string("session");
  json_.name(names_.direction);
  json_.utf8_string(session.direction == CallDirection::INCOMING ? "in" : "out");
  json_.name(names_.date);
  json_.log_string(session.date);
  json_.name(names_.time);
  json_.log_string(session.time);
  json_.name(names_.system);
  optional_log_string(session.system);
  json_.name(names_.text);
  json_.log_string(session.text);
  json_.name(names_.at);
  json_.log_string(session.at);
  json_.name(names_.address);
  optional_log_string(session.address);
  json_.end_object();
  out_.end_line();
}

void JsonReport::file_request_line(const FileRequestEvent &request) {
  json_.begin_object();
  json_.name(names_.type);
  json_.utf8_string("file_request");
  json_.name(names_.date);
  json_.log_string(request.date);
  json_.name(names_.time);
  json_.log_string(request.time);
  json_.name(names_.name);
  json_.log_string(request.name);
  json_.name(names_.address);
  optional_log_string(request.address);
  json_.end_object();
  out_.end_line();
}

void JsonReport::end_of_pass(Counters &counters) {
  json_.end_array();  // the events
  open_--;
  const LogTotals &t = counters.totals();
  json_.name(names_.first_date);
  json_.log_string(t.first_date.view());
  json_.name(names_.last_date);
  json_.log_string(t.last_date.view());
  totals(t);
  addresses(counters.tally(), t);
  nodes(counters.nodes());
  days(counters.days());
}

void JsonReport::totals(const LogTotals &t) {
  json_.name("totals");
  json_.begin_object();
  json_.name(names_.calls_in);
  json_.number(t.calls_in);
  json_.name(names_.calls_out);
  json_.number(t.calls_out);
  json_.name(names_.to_bbs);
  json_.number(t.to_bbs);
  json_.name(names_.nulls);
  json_.number(t.nulls);
  json_.name(names_.freqs);
  json_.number(t.freqs);
  json_.name(names_.bytes_sent);
  json_.number(t.bytes_sent);
  json_.name(names_.bytes_received);
  json_.number(t.bytes_received);
  // As the address table's header counts them, in 32 bits.
  json_.name("mailer_connections");
  json_.signed_number(static_cast<int32_t>(t.calls_in - t.to_bbs + t.calls_out));
  json_.end_object();
}

void JsonReport::addresses(AddressTally &tally, const LogTotals &t) {
  // The address table's divisor, in floating point as the table takes it.
  const double divisor = static_cast<double>(t.calls_in) - static_cast<double>(t.to_bbs) +
                         static_cast<double>(t.calls_out);
  json_.name("addresses");
  json_.begin_array();
  for (const AddressEntry &entry : tally.entries()) {
    json_.begin_object();
    json_.name(names_.address);
    json_.log_string(entry.name_view());
    json_.name(names_.sessions);
    json_.number(entry.calls);
    json_.name(names_.share);
    if (divisor > 0)
      json_.share(static_cast<double>(entry.calls) * 100 / divisor);
    else
      json_.null();
    json_.end_object();
  }
  json_.end_array();
}

void JsonReport::nodes(const NodeTable *nodes) {
  json_.name("nodes");
  json_.begin_array();
  if (nodes) {
    for (const NodeRow &row : *nodes) {
      json_.begin_object();
      json_.name(names_.address);
      json_.log_string(row.address());
      json_.name(names_.in);
      json_.number(row.in);
      json_.name(names_.out);
      json_.number(row.out);
      json_.name(names_.failed);
      json_.number(row.failed);
      json_.name(names_.freqs);
      json_.number(row.freqs);
      json_.name(names_.bytes_sent);
      json_.number(row.bytes_sent);
      json_.name(names_.bytes_received);
      json_.number(row.bytes_received);
      json_.name(names_.first_date);
      json_.log_string(row.first_date());
      json_.name(names_.last_date);
      json_.log_string(row.last_date());
      json_.end_object();
    }
  }
  json_.end_array();
}

void JsonReport::days(const DayTable *days) {
  json_.name("days");
  json_.begin_array();
  if (days) {
    for (const DayRow &row : *days) {
      json_.begin_object();
      json_.name(names_.date);
      json_.log_string(row.date());
      json_.name(names_.calls_in);
      json_.number(row.calls_in);
      json_.name(names_.calls_out);
      json_.number(row.calls_out);
      json_.name(names_.to_bbs);
      json_.number(row.to_bbs);
      json_.name(names_.nulls);
      json_.number(row.nulls);
      json_.name(names_.freqs);
      json_.number(row.freqs);
      json_.name(names_.bytes_sent);
      json_.number(row.bytes_sent);
      json_.name(names_.bytes_received);
      json_.number(row.bytes_received);
      json_.name(names_.sessions);
      json_.number(row.sessions);
      json_.end_object();
    }
  }
  json_.end_array();
}

void JsonReport::read_error(std::string_view path) {
  error("Error reading file '" + std::string(path) + "'.");
}

void JsonReport::error(const std::string &message) {
  json_.name("error");
  json_.utf8_string(message);
}

void JsonReport::error_level(int level) {
  // A pass cut short by a failed write leaves its events open.
  for (; open_ > 1; open_--)
    json_.end_array();
  json_.name("error_level");
  json_.signed_number(level);
  json_.end_object();
  open_ = 0;
}
