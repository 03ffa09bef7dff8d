#include "analysis.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "input.h"
#include "report.h"
#include "testing/reference_reader.h"
#include "testing/test_logs.h"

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

TEST(Analysis, WholeRunOfTheExampleLog) {
  EXPECT_EQ(reference_report_of(EXAMPLE_LOG), EXAMPLE_REPORT);
  for (const PassPath &path : every_pass_path())
    for (size_t size : {0, 1, 13, 64, 4096})
      EXPECT_EQ(report_of(EXAMPLE_LOG, size, path), EXAMPLE_REPORT)
          << path.name << ", reads of " << size;
}

TEST(Analysis, SameReportWithCrLfAndOtherTags) {
  std::string log;
  for (const char *p = EXAMPLE_LOG; *p != '\0'; p++) {
    if (*p == '\n')
      log += '\r';
    log += *p;
  }
  for (size_t at = log.find("BINK"); at != std::string::npos; at = log.find("BINK", at + 4))
    log.replace(at, 4, "MAIL");
  for (const PassPath &path : every_pass_path())
    for (size_t size : {0, 1, 13})
      EXPECT_EQ(report_of(log, size, path), EXAMPLE_REPORT) << path.name << ", reads of " << size;
}

TEST(Analysis, EmptyLog) {
  for (const PassPath &path : every_pass_path())
    EXPECT_EQ(report_of("", 0, path), "\nPlease wait...\n" +
                                          totals_block("", "", 0, 0, 0, 0, 0, 0, 0) +
                                          "\n\nAddress          Calls (%) [Total mailer "
                                          "connections: 0]")
        << path.name;
}

// Logs whose calls are decided across the ends of reads: over the read
// sizes, each of their bytes is at some point the last one read.
struct CallCase {
  const char *name;
  std::string log;
};

std::vector<CallCase> call_cases() {
  const std::string long_run = std::string(300, 'x') + " Connect 9600 " + std::string(250, 'y');
  return {
      {"a session decided after pass-over lines",
       log_of({log_line("Ring"), log_line("Connect 2400"), log_line("CRC-32 in use"), "",
               log_line("Modem protocol negotiation filtered"), log_line("Node (2:5020/1@fidonet)"),
               log_line("Received: 2/4096 Sent: 1/1024")})},
      {"CR LF line ends", log_of({log_line("Dialing 1:2/3\r"), log_line("Connect 14400\r"),
                                  log_line("Hub (1:2/3@fidonet)\r")})},
      {"a null, a BBS caller and a file request",
       log_of({log_line("Ring"), log_line("Connect 2400"), log_line("No Carrier"), log_line("Ring"),
               log_line("Connect 2400"), log_line("Spawning BBS"), log_line("File Request (FILES)"),
               log_line("File Request of x:y", "14 Jun", "XXXX"), log_line("File Request"),
               log_line("File Request (A) Received: 1/1024 Sent: 1/512"),
               // Column 36 becomes "(": "Received:" is gone before its counts are read.
               log_line("File Request Received: 1/2048 Sent: 1/4096")})},
      {"one dated line among undated ones",
       log_of({"no colon", log_line("Ring"), "no colon either", "Connect 2400"})},
      {"undated lines before the first date",
       log_of({"no date here", "Ring", "Connect 2400", "Node (1:1/1@net) 10:00",
               log_line("Received: 1/100", "15 Jun")})},
      {"zero bytes in the lines that decide a call",
       log_of({log_line("Ring"), log_line("Connect 2400"), log_line(std::string("CR\0C", 4)),
               log_line(std::string("Node\0(1:1/1@x)", 14)),
               log_line(std::string("Ring\0Dialing", 12)), log_line("Connect 1200"),
               log_line("Node (1:1/2@x)")})},
      {"a connect in a run of more than 256 characters",
       log_of({log_line("Ring"), long_run, log_line("Node (1:1/3@x)"), long_run, long_run,
               log_line("Lost Carrier")})},
      {"tags that hide and change phrases",
       log_of({log_line("x", "14 Jun", "Ring"), log_line("Connect 2400", "14 Jun", "Conn"),
               std::string("+ 14 Jun 10:00:00 Connect 2400"), log_line("Intro", "14 Jun", "ABCD"),
               "+ 14 Jun 10:00:00 XXXXReceived: 5/5000 Sent: 3/3000",
               "+ 14 Jun 10:00:00 Sent:Received: 1/1 Sent: 2/2048"})},
      {"quiet lines between the calls, dated and not",
       log_of({log_line("a", "12 Jun"), log_line("Ring"), log_line("b", "13 Jun"),
               log_line("Connect 2400"), "quiet", log_line("Node (1:1/4@x)"),
               log_line("c", "16 Jun"), "undated", log_line("d", "17 Jun"), "", "x"})},
      {"a file request of a line of 36",
       log_of({log_line("File Request "), log_line("Connect 2400"), log_line("File Request ")})},
  };
}

// Read sizes for the sweeps: every size up to 40, then sizes around a line
// of 256 and its lost character, and a few that fall anywhere.
std::vector<size_t> read_sizes_up_to(size_t limit) {
  std::vector<size_t> sizes;
  const size_t more[] = {55, 63, 64, 65, 89, 144, 233, 255, 256, 257, 258, 259, 377, 513, 610, 987};
  for (size_t s = 1; s <= 40 && s <= limit; s++)
    sizes.push_back(s);
  for (size_t s : more)
    if (s <= limit)
      sizes.push_back(s);
  sizes.push_back(0);
  return sizes;
}

TEST(Analysis, EveryPathDecidesCallsAcrossTheEndsOfReads) {
  for (const CallCase &c : call_cases()) {
    const std::string expected = reference_report_of(c.log);
    for (const PassPath &path : every_pass_path())
      for (size_t size : read_sizes_up_to(c.log.size()))
        ASSERT_EQ(report_of(c.log, size, path), expected)
            << c.name << " (" << path.name << ", reads of " << size << ")";
  }
}

TEST(Analysis, CallsAcrossTheEndOfABlock) {
  // The calls after quiet lines that fill most of the reader's first block,
  // so that the block ends at every place in their first few
  // hundred bytes and at many further on, and their lines start at every
  // place of the 64-byte words of marks.
  std::string calls;
  for (const CallCase &c : call_cases())
    calls += c.log;
  const size_t block = reader_block_size();
  ASSERT_GT(block, calls.size() + 1);
  for (size_t back = 1; back <= calls.size() + 1; back += back < 330 ? 1 : 11) {
    const std::string log = log_with_tail_at(block - back, calls);
    const std::string expected = reference_report_of(log);
    for (const PassPath &path : every_pass_path())
      ASSERT_EQ(report_of(log, 0, path), expected)
          << "calls " << back << " bytes before the block end (" << path.name << ")";
  }
}

TEST(Analysis, LogsOfManyBlocks) {
  // Busy logs of several blocks, read in reads of odd sizes and whole
  // blocks: where nearly every line matters, and where long quiet stretches
  // lie between the calls.
  const std::vector<CallCase> calls = call_cases();
  std::string busy, quiet;
  for (size_t i = 0; busy.size() < 300000; i++)
    busy += EXAMPLE_LOG + calls[i % calls.size()].log;
  for (size_t i = 0; quiet.size() < 400000; i++)
    quiet += log_with_tail_at(30000 + i * 977, EXAMPLE_LOG);
  for (const std::string *log : {&busy, &quiet}) {
    const std::string expected = reference_report_of(*log);
    for (const PassPath &path : every_pass_path())
      for (size_t size : {0, 4099, 65535})
        ASSERT_EQ(report_of(*log, size, path), expected)
            << (log == &busy ? "busy" : "quiet") << " log (" << path.name << ", reads of " << size
            << ")";
  }
}

// The report of analyze on a log whose input fails at fail_at, and what
// analyze returned.
struct PassRun {
  std::string report;
  int result;
};

PassRun run_failing(const std::string &log, size_t max_read, size_t fail_at, const PassPath &path) {
  MemoryInput input(log, max_read, fail_at);
  StringOutput out(path.copy);
  Report report(out);
  PassRun run;
  run.result = analyze_along(path, input, "dir/test.log", out, report);
  run.report = out.text();
  return run;
}

TEST(Analysis, ReadErrorReportsWhatWasReadThenTheError) {
  const std::string log = EXAMPLE_LOG;
  for (size_t fail_at : {size_t{0}, size_t{28}, size_t{29}, size_t{200}, log.size() / 2,
                         log.size() - 1, log.size()}) {
    const std::string expected =
        reference_report_of(log.substr(0, fail_at)) + "\nError reading file 'dir/test.log'.";
    for (const PassPath &path : every_pass_path())
      for (size_t size : {0, 1, 64}) {
        PassRun run = run_failing(log, size, fail_at, path);
        EXPECT_EQ(run.result, -1) << "failing at " << fail_at << " (" << path.name << ")";
        EXPECT_EQ(run.report, expected) << "failing at " << fail_at << " (" << path.name << ")";
      }
  }
  for (const PassPath &path : every_pass_path())
    EXPECT_EQ(run_failing(log, 0, MemoryInput::NEVER, path).result, 0) << path.name;
}

// A destination that takes the first accept bytes and fails every write
// after them, as a full disk does.
class FailingOutput : public Output {
 public:
  explicit FailingOutput(size_t accept) : accept_(accept) {}
  size_t written() const { return written_; }

 protected:
  int write(const char *, size_t len) override {
    if (written_ + len > accept_)
      return ENOSPC;
    written_ += len;
    return 0;
  }

 private:
  size_t accept_;
  size_t written_ = 0;
};

// An input that counts the bytes handed out.
class CountingInput : public Input {
 public:
  explicit CountingInput(const std::string &bytes) : memory_(bytes, 4096) {}
  long read(char *dst, size_t cap) override {
    long n = memory_.read(dst, cap);
    if (n > 0)
      read_ += static_cast<size_t>(n);
    return n;
  }
  size_t bytes_read() const { return read_; }

 private:
  MemoryInput memory_;
  size_t read_ = 0;
};

TEST(Analysis, FailedWriteEndsThePass) {
  // A log of many sessions, whose report fills several output blocks: a
  // destination that fails at once, or after the first block, ends the
  // pass long before the log is read to its end.
  std::string log;
  while (log.size() < 4000000)
    log += EXAMPLE_LOG;
  for (size_t accept : {size_t{0}, Output::BUFFER_SIZE + 100}) {
    for (const PassPath &path : every_pass_path()) {
      CountingInput input(log);
      FailingOutput out(accept);
      Report report(out);
      EXPECT_EQ(analyze_along(path, input, "test.log", out, report), -1)
          << "accepting " << accept << " (" << path.name << ")";
      EXPECT_TRUE(out.failed()) << "accepting " << accept << " (" << path.name << ")";
      EXPECT_EQ(out.error(), ENOSPC) << "accepting " << accept << " (" << path.name << ")";
      EXPECT_LT(input.bytes_read(), log.size() / 2)
          << "accepting " << accept << " (" << path.name << ")";
    }
  }
}

// The log with ".hh" after the time of every line whose columns 9-16 hold
// one (or of every other such line), the hundredths counted on from the
// line's number.
std::string with_hundredths(const std::string &log, bool every_other = false) {
  std::string out;
  size_t number = 0;
  for (size_t start = 0; start < log.size(); number++) {
    size_t end = log.find('\n', start);
    end = end == std::string::npos ? log.size() : end + 1;
    std::string line = log.substr(start, end - start);
    bool timed = line.size() > 17 && line[11] == ':' && line[14] == ':' && line[17] == ' ';
    for (size_t i : {9, 10, 12, 13, 15, 16})
      timed = timed && line[i] >= '0' && line[i] <= '9';
    if (timed && (!every_other || number % 2 == 0)) {
      char hundredths[4];
      snprintf(hundredths, sizeof hundredths, ".%02zu", number * 37 % 100);
      line.insert(17, hundredths);
    }
    out += line;
    start = end;
  }
  return out;
}

TEST(Analysis, TimesWithHundredthsReportAsWithout) {
  // The example log, its CR LF copy, and busy logs of several blocks, with
  // hundredths on every time and on every other one.
  std::string crlf;
  for (const char *p = EXAMPLE_LOG; *p != '\0'; p++)
    crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  std::string busy;
  const std::vector<CallCase> calls = call_cases();
  for (size_t i = 0; busy.size() < 150000; i++)
    busy += EXAMPLE_LOG + calls[i % calls.size()].log;
  for (const std::string &log : {std::string(EXAMPLE_LOG), crlf, busy}) {
    const std::string expected = reference_report_of(log);
    for (bool every_other : {false, true}) {
      const std::string hundredths = with_hundredths(log, every_other);
      ASSERT_NE(hundredths, log);
      for (const PassPath &path : every_pass_path())
        for (size_t size : {0, 13, 4099})
          ASSERT_EQ(report_of(hundredths, size, path), expected)
              << (every_other ? "every other time" : "every time") << ", a log of " << log.size()
              << " bytes (" << path.name << ", reads of " << size << ")";
    }
  }
}

TEST(Analysis, HundredthsAreLookedForInTheLineAsRead) {
  const std::string call =
      "+ 14 Jun 07:12:20.14 BINK Ring\n"
      "+ 14 Jun 07:12:20.14 BINK Connect 28800/ARQ/V34\n";
  const std::string name(300, 'n');
  struct Case {
    const char *name;
    std::string id_line;
    std::string message;  // of the session line
  };
  const Case cases[] = {
      // The 256 characters of a line's first piece are taken as written,
      // then the hundredths dropped: the message ends 3 characters short of
      // column 256.
      {"a line longer than 256 characters", "* 14 Jun 07:12:24.02 BINK " + name,
       std::string(256 - 26, 'n')},
      // A zero byte ends the line at column 20, where the space would be.
      {"a zero byte after the hundredths", std::string("* 14 Jun 07:12:24.02\0 BINK Node", 31), ""},
      {"a zero byte after the tag", std::string("* 14 Jun 07:12:24.02 BINK\0 Node", 31), ""},
      {"a zero byte in the message", std::string("* 14 Jun 07:12:24.02 BINK No\0de", 31), "No"},
  };
  for (const Case &c : cases) {
    const std::string log = call + c.id_line + "\n";
    for (const PassPath &path : every_pass_path()) {
      std::string report = report_of(log, 0, path);
      std::string want = "\nConnection from " + c.message + " at 28800/ARQ/V34\n";
      EXPECT_NE(report.find(want), std::string::npos)
          << c.name << " (" << path.name << "): " << report;
    }
  }
}

}  // namespace
