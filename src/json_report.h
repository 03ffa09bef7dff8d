// The JSON report: one document (RFC 8259) written as the log is read. The
// program, its version and the log come first, then the events (each
// session line and file request, one a line, as they are found), and at the
// end of the pass the date range, the totals, the address table, the node
// and day tables, an error where there was one, and the ErrorLevel.
// Strings from the log keep its bytes as Latin-1 characters.
#ifndef QUORVEL_JSON_REPORT_H
#define QUORVEL_JSON_REPORT_H

#include <string>
#include <string_view>
#include <vector>

#include "counters.h"
#include "json_writer.h"
#include "output.h"
#include "report_writer.h"

class JsonReport final : public ReportWriter {
 public:
  // version is the program's, as "program" and "version" name it.
  JsonReport(Output &out, std::string_view version) : out_(out), json_(out), version_(version) {}

  void begin(const std::vector<std::string> &args) override;
  void too_few_parameters() override;
  void checking_file(std::string_view path) override;
  void file_does_not_exist(std::string_view path) override;
  bool writes_names() const override { return true; }
  void please_wait() override;
  void session_line(const SessionEvent &session) override;
  void file_request_line(const FileRequestEvent &request) override;
  void end_of_pass(Counters &counters) override;
  // A session's members, one by one (the plain rule); and the same in one
  // piece of room, where its texts are short enough, else false.
  static void session_members(JsonLineObject &line, const SessionEvent &session);
  static bool session_in_one_piece(JsonLineObject &line, const SessionEvent &session);
  void read_error(std::string_view path) override;
  // Closes the document.
  void error_level(int level) override;

 private:
  void totals(const LogTotals &totals);
  void addresses(AddressTally &tally, const LogTotals &totals);
  void nodes(const NodeTable *nodes);
  void days(const DayTable *days);
  void error(const std::string &message);

  Output &out_;
  JsonWriter json_;
  std::string version_;
  int open_ = 0;  // containers begun and not yet ended
};

#endif
