#include "analysis/log_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/test_support.h"

namespace {

// A line with "Connect " at column 23. In a log of such lines every line but
// the first is printed as an identification line ("Connected to ..."), with
// the text after the previous one's "Connect " as its connect text, so the
// report shows exactly which lines were read and what they held.
std::string chain(const std::string &text) { return log_line("Connect " + text); }

// A chain line of exactly n characters whose text counts through the letters.
std::string chain_of_length(size_t n) {
  std::string line = chain("");
  for (size_t i = line.size(); i < n; i++)
    line += static_cast<char>('a' + i % 26);
  return line;
}

struct ReadCase {
  const char *name;
  std::string raw;                 // the bytes of the file
  std::vector<std::string> lines;  // the lines the reading rules make of them
};

std::vector<ReadCase> read_cases() {
  const std::string a = chain("one"), b = chain("two");
  const std::string l255 = chain_of_length(255), l256 = chain_of_length(256);
  const std::string l257 = chain_of_length(257), l300 = chain_of_length(300);
  const std::string l513 = chain_of_length(513);
  return {
      {"lines ended by LF", a + "\n" + b + "\n", {a, b}},
      {"CR LF line ends", a + "\r\n" + b + "\r\n", {a, b}},
      {"a lone CR stays in the line", chain("on\re") + "\n" + b + "\n", {chain("on\re"), b}},
      {"CR CR LF keeps the first CR", a + "\r\r\n" + b + "\n", {a + "\r", b}},
      {"CR as the last byte of the file stays", a + "\n" + l255 + "\r", {a, l255 + "\r"}},
      {"Ctrl-Z as the last byte is dropped", a + "\n" + l255 + "\x1A", {a}},
      {"Ctrl-Z before the last byte is a character",
       a + "\n" + l255 + "\x1A\n",
       {a, l255 + "\x1A"}},
      {"Ctrl-Z alone after the last LF", a + "\n" + b + "\n\x1A", {a, b}},
      {"Ctrl-Z twice at the end keeps the first", a + "\n" + l255 + "\x1A\x1A", {a, l255 + "\x1A"}},
      {"0xFF is an ordinary character",
       chain("\xFF\xFFz") + "\n" + b + "\n",
       {chain("\xFF\xFFz"), b}},
      {"256 characters and LF are one line", l256 + "\n" + b + "\n", {l256, b}},
      {"257 characters lose the last one", l257 + "\n" + b + "\n", {l257.substr(0, 256), "", b}},
      {"300 characters make two lines",
       l300 + "\n" + b + "\n",
       {l300.substr(0, 256), l300.substr(257), b}},
      {"CR LF after 256 characters", l256 + "\r\n" + b + "\n", {l256, b}},
      {"CR as the 257th character is lost", l256 + "\ry\n", {l256, "y"}},
      {"unterminated 513 characters make two lines",
       a + "\n" + l513,
       {a, l513.substr(0, 256), l513.substr(257)}},
      {"unterminated 256 characters are a line", a + "\n" + l256, {a, l256}},
      {"unterminated 255 characters are dropped", a + "\n" + l255, {a}},
      {"unterminated short line is dropped", a + "\n" + b, {a}},
      {"empty file", "", {}},
      {"a file of one LF", "\n", {""}},
  };
}

TEST(LogReader, ReadingRules) {
  const size_t read_sizes[] = {0, 1, 2, 3, 7, 31, 32, 33, 255, 256, 257, 258, 4096};
  for (const ReadCase &c : read_cases()) {
    const std::string expected = lines_report_of(c.lines);
    EXPECT_EQ(reference_report_of(c.raw), expected) << c.name << " (read a character at a time)";
    for (size_t size : read_sizes)
      EXPECT_EQ(report_of(c.raw, size), expected) << c.name << " (reads of " << size << ")";
  }
}

// The shapes of a threaded pass that the tests run: no workers or some,
// blocks small enough that the cases below cross many of them, and a scan
// that runs out of room for marks at once or never.
struct ShapeCase {
  unsigned workers;
  size_t marks;
};
const ShapeCase shapes[] = {{0, 4096}, {1, 1}, {2, 3}, {3, 4096}};

// Block sizes for the sweeps below: every size up to 40, then sizes around
// a line of 256 and its lost character, and a few that fall anywhere.
std::vector<size_t> block_sizes_up_to(size_t limit) {
  std::vector<size_t> sizes;
  const size_t more[] = {55, 89, 144, 233, 255, 256, 257, 258, 259, 377, 513, 610, 987};
  for (size_t b = 1; b <= 40 && b <= limit; b++)
    sizes.push_back(b);
  for (size_t b : more)
    if (b <= limit)
      sizes.push_back(b);
  sizes.push_back(limit + 1);
  return sizes;
}

TEST(LogReader, ThreadedPassFollowsTheReadingRulesAtEveryBlockSize) {
  for (const ReadCase &c : read_cases()) {
    const std::string expected = lines_report_of(c.lines);
    for (const ShapeCase &shape : shapes)
      for (size_t block : block_sizes_up_to(c.raw.size()))
        ASSERT_EQ(shaped_report_of(c.raw, shape.workers, block, shape.marks), expected)
            << c.name << " (" << shape.workers << " workers, blocks of " << block << ", "
            << shape.marks << " marks)";
  }
}

// Logs whose calls are decided across block ends: over the block sizes,
// each of their bytes is at some point the last of a block.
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
  };
}

TEST(LogReader, ThreadedPassDecidesCallsAcrossBlockEnds) {
  for (const CallCase &c : call_cases()) {
    const std::string expected = reference_report_of(c.log);
    ASSERT_EQ(report_of(c.log), expected) << c.name;
    for (const ShapeCase &shape : shapes)
      for (size_t block : block_sizes_up_to(c.log.size()))
        ASSERT_EQ(shaped_report_of(c.log, shape.workers, block, shape.marks), expected)
            << c.name << " (" << shape.workers << " workers, blocks of " << block << ", "
            << shape.marks << " marks)";
  }
}

TEST(LogReader, ChainLinesAreVisibleInTheReport) {
  // The rule table above relies on every chain line showing in the report.
  EXPECT_EQ(report_of(log_of({chain("one"), chain("two"), chain("three")})),
            "\nPlease wait...\n"
            "\nConnected to Connect two at one"
            "\nConnected to Connect three at two" +
                totals_block("14 Jun", "14 Jun", 0, 3, 0, 0, 0, 0, 0) +
                "\n\nAddress          Calls (%) [Total mailer connections: 3]");
}

struct DateCase {
  const char *name;
  std::string log;
  const char *first;
  const char *last;
};

TEST(LogReader, Dates) {
  const DateCase cases[] = {
      {"no dated line", log_of({"no colon here", ""}), "", ""},
      {"one dated line", log_of({log_line("begin", "14 Jun")}), "14 Jun", ""},
      {"first and last of three",
       log_of({log_line("a", "13 Jun"), log_line("b", "14 Jun"), log_line("c", "15 Jun")}),
       "13 Jun", "15 Jun"},
      {"undated lines are not dates",
       log_of({log_line("a", "13 Jun"), log_line("b", "14 Jun"), "+ 16 Jun no colon"}), "13 Jun",
       "14 Jun"},
      {"a colon anywhere dates the line", log_of({":xABCDEFGH", "x"}), "ABCDEF", ""},
      {"short dated line gives a short date", log_of({log_line("a", "13 Jun"), "ab:cd"}), "13 Jun",
       ":cd"},
      {"dated line of two characters gives an empty date", log_of({log_line("a"), "a:"}), "14 Jun",
       ""},
      {"a colon behind a zero byte does not date", log_of({log_line("a"), std::string("xy\0:", 4)}),
       "14 Jun", ""},
      {"a zero byte cuts the date",
       log_of({std::string("a:12\0"
                           "456",
                           8)}),
       "12", ""},
      {"control bytes in a date are shown as ?", log_of({std::string("+ \x1b[31mX 10:00:00")}),
       "?[31mX", ""},
      {"a TAB in a date is kept", log_of({"+ 14\tJun 10:00:00"}), "14\tJun", ""},
  };
  for (const DateCase &c : cases) {
    std::string report = report_of(c.log);
    EXPECT_EQ(report, "\nPlease wait...\n" + totals_block(c.first, c.last, 0, 0, 0, 0, 0, 0, 0) +
                          "\n\nAddress          Calls (%) [Total mailer connections: 0]")
        << c.name;
  }
}

TEST(LogReader, ZeroByteEndsTheLineForEveryStep) {
  // "Dialing" and "@" behind the zero byte are not seen: the call stays
  // incoming, nothing is tallied, and the session line stops at the zero.
  std::string id = log_line(std::string("Node One\0 Dialing (1:1/1@fidonet)", 33));
  EXPECT_EQ(report_of(log_of({log_line("Ring"), log_line("Connect 2400"), id})),
            "\nPlease wait...\n"
            "\nConnection from Node One at 2400" +
                totals_block("14 Jun", "14 Jun", 1, 0, 0, 0, 0, 0, 0) +
                "\n\nAddress          Calls (%) [Total mailer connections: 1]");
}

TEST(LogReader, TagIsNormalisedWhateverTheProgram) {
  // "Intro" under another program's tag passes over like "BINK Intro".
  std::string log = log_of({log_line("Ring", "14 Jun", "EMSI"), log_line("Connect 2400"),
                            log_line("Intro stuff", "14 Jun", "XYZW"),
                            log_line("Sysop (2:5020/1@fidonet)", "14 Jun", "MAIL")});
  EXPECT_EQ(report_of(log),
            "\nPlease wait...\n"
            "\nConnection from Sysop (2:5020/1@fidonet) at 2400" +
                totals_block("14 Jun", "14 Jun", 1, 0, 0, 0, 0, 0, 0) +
                "\n\nAddress          Calls (%) [Total mailer connections: 1]"
                "\n2:5020/1        -    1 (100.0%)");
}

// Log text that stresses the reader: short and long lines, CR and LF in all
// orders, Ctrl-Z and zero bytes, and the phrases of calls.
std::string random_log(unsigned seed) {
  std::mt19937 rng(seed);
  const char *pieces[] = {"Ring",
                          "Dialing 1:2/3",
                          "Connect 2400/ARQ",
                          "CRC-32",
                          "Node (1:2/3@fidonet)",
                          "Received: 1/2048 Sent: 2/4096",
                          "No Carrier",
                          "File Request (FILES)",
                          "Spawning BBS",
                          "\r",
                          "\n",
                          "\r\n",
                          "\x1A",
                          "<zero byte, added below>",
                          ":",
                          "14 Jun 10:00:00 BINK ",
                          "@",
                          "(",
                          "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
  std::string log;
  size_t n = rng() % 200;
  for (size_t i = 0; i < n; i++) {
    size_t k = rng() % (sizeof pieces / sizeof pieces[0]);
    if (k == 13)
      log += '\0';
    else if (k == 15)  // a line start with a date of its own
      log += "+ " + std::to_string(10 + rng() % 90) + " Jun 10:00:00 BINK ";
    else if (k == 18)
      log += std::string(rng() % 600, static_cast<char>('a' + rng() % 26));
    else
      log += pieces[k];
  }
  if (rng() % 4 == 0)
    log += "\x1A";
  return log;
}

TEST(LogReader, BlockReaderAgreesWithCharacterReader) {
  const size_t read_sizes[] = {0, 1, 5, 64, 257, 1000};
  for (unsigned seed = 1; seed <= 300; seed++) {
    std::string log = random_log(seed);
    std::string expected = reference_report_of(log);
    for (size_t size : read_sizes)
      ASSERT_EQ(report_of(log, size), expected) << "seed " << seed << ", reads of " << size;
    if (seed > 40)
      continue;
    const size_t block_sizes[] = {1, 7, 300};
    for (const ShapeCase &shape : shapes)
      for (size_t block : block_sizes)
        ASSERT_EQ(shaped_report_of(log, shape.workers, block, shape.marks, seed % 3), expected)
            << "seed " << seed << " (" << shape.workers << " workers, blocks of " << block << ", "
            << shape.marks << " marks)";
  }
}

}  // namespace
