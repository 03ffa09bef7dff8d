// What a run reports, in the order it happens, whatever the form of the
// report: the front end's lines, the mail sessions and file requests as the
// pass finds them, and at the end the counters. The text report and the
// JSON report are its two forms; the trackers call these and do not know
// which one runs.
#ifndef QUORVEL_REPORT_WRITER_H
#define QUORVEL_REPORT_WRITER_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "counters.h"
#include "log_totals.h"

// A session line: its direction, the date the date capture holds, the
// line's time (columns 9-16), the remote's name (none where the line has
// none), the identification text and what follows " at ", and the
// address's key (none where the tally records none). The name and the key
// are worked out only for a report that writes them.
struct SessionEvent {
  CallDirection direction = CallDirection::NONE;
  std::string_view date;
  std::string_view time;
  std::optional<std::string_view> system;
  std::string_view text;
  std::string_view at;
  std::optional<std::string_view> address;
};

// A file request: the date, the time, the requested name and the address
// of the latest session's system (none where there is none).
struct FileRequestEvent {
  std::string_view date;
  std::string_view time;
  std::string_view name;
  std::optional<std::string_view> address;
};

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;

  // The front end: the run begins with these arguments, no log was named,
  // the log at path is opened, or it did not open.
  virtual void begin(const std::vector<std::string> &args) = 0;
  virtual void too_few_parameters() = 0;
  virtual void checking_file(std::string_view path) = 0;
  virtual void file_does_not_exist(std::string_view path) = 0;

  // The pass: its start, its events as they are found, its end with every
  // counter, and a read that failed part way.
  // Whether the report writes each session's name and address apart from
  // its text (the text report prints the log's own text alone).
  virtual bool writes_names() const = 0;

  virtual void please_wait() = 0;
  virtual void session_line(const SessionEvent &session) = 0;
  virtual void file_request_line(const FileRequestEvent &request) = 0;
  virtual void end_of_pass(Counters &counters) = 0;
  virtual void read_error(std::string_view path) = 0;

  // The run's ErrorLevel, the last thing reported.
  virtual void error_level(int level) = 0;
};

#endif
