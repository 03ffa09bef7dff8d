#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/test_support.h"

namespace {

const char *EXAMPLE_LOG =
    "+ 14 Jun 10:00:01 BINK begin\n"
    "+ 14 Jun 10:00:05 BINK Dialing 1:105/42\n"
    "+ 14 Jun 10:00:31 BINK Connect 9600/ARQ\n"
    ": 14 Jun 10:00:32 BINK CRC-16 in use\n"
    "* 14 Jun 10:00:34 BINK Node Forty-Two (1:105/42@fidonet)\n"
    "* 14 Jun 10:01:40 BINK File Request (NEWFILES)\n"
    "+ 14 Jun 10:02:15 BINK Received: 2/41250 Sent: 1/10240\n"
    "+ 14 Jun 10:05:00 BINK Ring\n"
    "+ 14 Jun 10:05:20 BINK Connect 14400/ARQ/V42BIS\n"
    "* 14 Jun 10:05:23 BINK Hub Twelve (1:3634/12.1@fidonet)\n"
    "+ 14 Jun 10:06:02 BINK Received: 5/3072 Sent: 0/0\n"
    "+ 14 Jun 10:09:11 BINK Ring\n"
    "+ 14 Jun 10:09:30 BINK Connect 2400\n"
    "+ 14 Jun 10:09:45 BINK No Carrier\n"
    "+ 15 Jun 08:12:00 BINK Ring\n"
    "+ 15 Jun 08:12:19 BINK Connect 2400\n"
    "+ 15 Jun 08:12:25 BINK Spawning BBS\n"
    "+ 15 Jun 09:30:10 BINK Dialing 1:105/42\n"
    "+ 15 Jun 09:30:40 BINK Connect 9600/ARQ\n"
    "* 15 Jun 09:30:42 BINK Node Forty-Two (1:105/42@fidonet)\n"
    "+ 15 Jun 09:31:50 BINK Received: 1/2048 Sent: 3/65536\n";

const char *EXAMPLE_REPORT =
    "\nPlease wait...\n"
    "\nConnected to Node Forty-Two (1:105/42@fidonet) at 9600/ARQ"
    "\n \xC0\xC4 File Request of NEWFILES"
    "\nConnection from Hub Twelve (1:3634/12.1@fidonet) at 14400/ARQ/V42BIS"
    "\nConnected to Node Forty-Two (1:105/42@fidonet) at 9600/ARQ"
    "\n"
    "\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec."
    "\n14 Jun to 15 Jun        3          2       1       1       1      74k      45k"
    "\n"
    "\nAddress          Calls (%) [Total mailer connections: 4]"
    "\n1:105/42        -    2 (50.0%)"
    "\n1:3634/12.1     -    1 (25.0%)";

TEST(Analysis, WholeRunOfTheExampleLog) { EXPECT_EQ(report_of(EXAMPLE_LOG), EXAMPLE_REPORT); }

TEST(Analysis, SameReportWithCrLfAndOtherTags) {
  std::string log;
  for (const char *p = EXAMPLE_LOG; *p != '\0'; p++) {
    if (*p == '\n')
      log += '\r';
    log += *p;
  }
  for (size_t at = log.find("BINK"); at != std::string::npos; at = log.find("BINK", at + 4))
    log.replace(at, 4, "MAIL");
  EXPECT_EQ(report_of(log), EXAMPLE_REPORT);
  EXPECT_EQ(report_of(log, 13), EXAMPLE_REPORT);
}

TEST(Analysis, EmptyLog) {
  EXPECT_EQ(report_of(""), "\nPlease wait...\n" + totals_block("", "", 0, 0, 0, 0, 0, 0, 0) +
                               "\n\nAddress          Calls (%) [Total mailer connections: 0]");
}

}  // namespace
