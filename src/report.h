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
#include "day_table.h"
#include "log_totals.h"
#include "node_table.h"
#include "output.h"

class Report {
 public:
  explicit Report(Output &out) : out_(out) {}

  // The front end's lines.
  void banner();
  void command_line(const std::vector<std::string> &args);
  void too_few_parameters();
  void checking_file(std::string_view path);
  void file_does_not_exist(std::string_view path);
  void error_level(int level);

  // The pass's lines. "Please wait..." is written out at once: the user
  // sees it while the log is read.
  void please_wait();
  void session_line(CallDirection direction, std::string_view message,
                    std::string_view connect_info);
  void file_request_line(std::string_view name);
  void totals(const LogTotals &totals);
  void address_table(const AddressTally &tally, const LogTotals &totals);
  void node_table(const NodeTable &nodes);
  void day_table(const DayTable &days);
  void read_error(std::string_view path);

 private:
  void pad(size_t used, size_t width);

  Output &out_;
};

#endif
