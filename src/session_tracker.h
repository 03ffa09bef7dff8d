// Every rule the analysis applies to a line, in order: the date, the
// columns (a time with hundredths, "07:12:20.14", read as if its ".14" were
// not there), the program tag read as "BINK", and the calls.
// A call is followed from "Ring" or "Dialing" through the connect to the
// first meaningful line after it, which makes it a mail session (the
// remote's identification line, printed and tallied), a null, or a call
// without a session (a BBS caller, an ended attempt). File requests, BBS
// hand-overs and transferred bytes count in any state of the call.
#ifndef QUORVEL_SESSION_TRACKER_H
#define QUORVEL_SESSION_TRACKER_H

#include <cstddef>
#include <string_view>

#include "counters.h"
#include "log_line.h"
#include "log_totals.h"
#include "phrase_scan.h"
#include "report_writer.h"

class SessionTracker {
 public:
  // Counts through counters and reports the events to report.
  SessionTracker(const PhraseScanner &scanner, Counters &counters, ReportWriter &report);

  // One line of the log, at most LONGEST_LINE characters, as the reader
  // gives it: cut at its first zero byte, with SCAN_PADDING readable bytes
  // behind it, and perhaps with the marks of where its phrases may start.
  void track(const MarkedText &line);

  // The date capture alone, for a line that holds no phrase of
  // EVERY_LINE_PHRASES read while only_phrase_lines_matter(): such a line
  // changes nothing else.
  void take_date(std::string_view line);

  // True while a line without any phrase of EVERY_LINE_PHRASES can change
  // nothing but the dates: no call is waiting for its deciding line.
  bool only_phrase_lines_matter() const { return !connected_; }
  // Whether a dated line has been read. Until then the first dated line
  // gives the first date, so that none may be passed over.
  bool first_date_taken() const { return counters_.dated(); }

  const LogTotals &totals() const { return counters_.totals(); }
  bool connected() const { return connected_; }
  CallDirection direction() const { return direction_; }

 private:
  std::string_view without_hundredths(std::string_view line);
  static bool tag_reads_bink(std::string_view line);
  MarkedText with_bink_tag(std::string_view line);
  PhraseSet phrases_of(const MarkedText &line) const;
  void track_calls(std::string_view line, PhraseSet found);
  void decide_call(std::string_view line, PhraseSet found);
  void print_session(std::string_view line);
  void take_connect_info(std::string_view line);
  std::string_view take_file_request(std::string_view line, PhraseSet *found);
  void add_byte_counts(std::string_view line);
  char *writable_copy(std::string_view line);

  const PhraseScanner &scanner_;
  Counters &counters_;
  ReportWriter &report_;
  System latest_;           // the system of the latest session line
  bool connected_ = false;  // from a "Connect " line to the line that decides the call
  CallDirection direction_ = CallDirection::NONE;
  char connect_info_[LONGEST_LINE] = {};  // columns 31 on of the last "Connect " line
  size_t connect_info_len_ = 0;
  char line_[LONGEST_LINE + 1 + SCAN_PADDING] = {};  // a line the rules write into
};

#endif
