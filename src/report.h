// Every text the program prints, in the order a run prints them: the
// banner and the command line, the check of the log, "Please wait...", a
// line for each mail session and file request as the pass finds them, the
// totals, the address table and the ErrorLevel.
#ifndef QUORVEL_REPORT_H
#define QUORVEL_REPORT_H

#include <string>
#include <string_view>
#include <vector>

#include "address_tally.h"
#include "counters.h"
#include "day_table.h"
#include "log_totals.h"
#include "node_table.h"
#include "output.h"
#include "report_writer.h"

// The text report.
class Report final : public ReportWriter {
 public:
  explicit Report(Output &out) : out_(out) {}

  // The front end's lines; begin() is the banner and the command line.
  void begin(const std::vector<std::string> &args) override;
  void banner();
  void command_line(const std::vector<std::string> &args);
  void too_few_parameters() override;
  void checking_file(std::string_view path) override;
  void file_does_not_exist(std::string_view path) override;
  void error_level(int level) override;

  // The pass's lines. "Please wait..." is written out at once: the user
  // sees it while the log is read. The end of the pass is the totals, the
  // address table, and the node and day tables where they were kept.
  bool writes_names() const override { return false; }
  void please_wait() override;
  void session_line(const SessionEvent &session) override;
  void session_line(CallDirection direction, std::string_view message,
                    std::string_view connect_info);
  void file_request_line(const FileRequestEvent &request) override;
  void file_request_line(std::string_view name);
  void end_of_pass(Counters &counters) override;
  void totals(const LogTotals &totals);
  void address_table(const AddressTally &tally, const LogTotals &totals);
  void node_table(const NodeTable &nodes);
  void day_table(const DayTable &days);
  void read_error(std::string_view path) override;

 private:
  Output &out_;
};

#endif
