/*
 * Tests parse_binkd_line() from three sides: lines with their fields written out by hand, one line
 * cut at every length, and a list of lines with one byte changed at a time. The last two work out
 * what to expect, from where the message starts and from plain_parse_binkd_line(), so a line added
 * to the list needs no fields. Together they reach both ways of reading a PID, as one word of
 * eight columns and digit by digit. Parsed fields are views, so each line's string must stay alive
 * and unchanged until its checks are done.
 */
#include "binkd_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/plain_binkd_line.h"

namespace {

// One line and what parsing it must give. When binkd is false the fields after it are not looked
// at and only fill their places.
struct ShapeCase {
  const char *name;
  // A std::string, so that a line can hold a zero byte: the case that does gives its length, 25,
  // by hand.
  std::string line;
  bool binkd;
  // The fields of a binkd line.
  char mark;
  // Needs 64 bits: ten digits reach 9999999999, past the 4294967295 that 32 bits hold.
  uint64_t pid;
  const char *message;
};

const char *const NOT = "";

TEST(BinkdLine, Shape) {
  // Lines of 27 and 28 bytes stand on either side of the limit in pid_by_word(), which needs the
  // 19 columns before the first digit, eight more and one after them. "[908172] " ends a line of
  // 27, read by pid_by_digits(); "[9081726] " ends one of 28, read as a word with n = 7. Eight
  // digits or more leave no misfit in the word and go to the digit loop too.
  const ShapeCase cases[] = {
      {"session event", "+ 31 Dec 19:39:39 [7893] incoming session with 127.0.0.1", true, '+', 7893,
       "incoming session with 127.0.0.1"},
      {"detail", "- 01 Jan 00:00:00 [1] SYS Point Seven", true, '-', 1, "SYS Point Seven"},
      {"fatal", "! 15 Feb 23:59:59 [42] cannot open config", true, '!', 42, "cannot open config"},
      {"error", "? 09 Mar 10:11:12 [5] rerror: Connection reset", true, '?', 5,
       "rerror: Connection reset"},
      {"diagnostic, a space for the mark", "  28 Apr 01:02:03 [77] debug", true, ' ', 77, "debug"},
      {"every month, here May", "+ 01 May 01:02:03 [1] x", true, '+', 1, "x"},
      {"Jun", "+ 01 Jun 01:02:03 [1] x", true, '+', 1, "x"},
      {"Jul", "+ 01 Jul 01:02:03 [1] x", true, '+', 1, "x"},
      {"Aug", "+ 01 Aug 01:02:03 [1] x", true, '+', 1, "x"},
      {"Sep", "+ 01 Sep 01:02:03 [1] x", true, '+', 1, "x"},
      {"Oct", "+ 01 Oct 01:02:03 [1] x", true, '+', 1, "x"},
      {"Nov", "+ 01 Nov 01:02:03 [1] x", true, '+', 1, "x"},
      {"leading zeros are the same number", "+ 01 Jan 01:02:03 [007] x", true, '+', 7, "x"},
      {"ten digits", "+ 01 Jan 01:02:03 [9999999999] x", true, '+', 9999999999u, "x"},
      {"seven digits", "+ 01 Jan 01:02:03 [9081726] x", true, '+', 9081726, "x"},
      {"eight digits", "+ 01 Jan 01:02:03 [90817263] x", true, '+', 90817263, "x"},
      {"six digits, a line of 27", "+ 01 Jan 01:02:03 [908172] ", true, '+', 908172, ""},
      {"seven digits, a line of 28", "+ 01 Jan 01:02:03 [9081726] ", true, '+', 9081726, ""},
      {"a digit after the space", "+ 01 Jan 01:02:03 [12] 345678", true, '+', 12, "345678"},
      {"a second bracket", "+ 01 Jan 01:02:03 [12]] x", false, 0, 0, NOT},
      {"a colon in the PID", "+ 01 Jan 01:02:03 [12:34] x", false, 0, 0, NOT},
      {"a slash in the PID", "+ 01 Jan 01:02:03 [12/34] x", false, 0, 0, NOT},
      {"fields not range-checked", "+ 99 Jan 99:99:99 [0] x", true, '+', 0, "x"},
      {"empty message", "+ 01 Jan 01:02:03 [1] ", true, '+', 1, ""},
      {"message keeps its spaces", "+ 01 Jan 01:02:03 [1]   a  ", true, '+', 1, "  a  "},
      {"a zero byte in the message is a byte", std::string("+ 01 Jan 01:02:03 [1] a\0b", 25), true,
       '+', 1, NOT},

      {"empty line", "", false, 0, 0, NOT},
      {"eleven digits", "+ 01 Jan 01:02:03 [12345678901] x", false, 0, 0, NOT},
      {"no digits", "+ 01 Jan 01:02:03 [] x", false, 0, 0, NOT},
      {"PID of letters", "+ 01 Jan 01:02:03 [abc] x", false, 0, 0, NOT},
      {"PID with a letter after digits", "+ 01 Jan 01:02:03 [12a] x", false, 0, 0, NOT},
      {"no space after the PID", "+ 01 Jan 01:02:03 [1]x", false, 0, 0, NOT},
      {"line ends at the bracket", "+ 01 Jan 01:02:03 [1]", false, 0, 0, NOT},
      {"line ends in the PID", "+ 01 Jan 01:02:03 [12", false, 0, 0, NOT},
      {"wrong month", "+ 31 Dek 19:39:39 [7893] done", false, 0, 0, NOT},
      {"month in capitals", "+ 31 DEC 19:39:39 [7893] done", false, 0, 0, NOT},
      {"other mark", "* 31 Dec 19:39:39 [7893] done", false, 0, 0, NOT},
      {"one-digit day", "+ 1 Dec 19:39:39 [7893] done", false, 0, 0, NOT},
      {"letter in the day", "+ 3x Dec 19:39:39 [7893] done", false, 0, 0, NOT},
      {"no space after the mark", "+331 Dec 19:39:39 [7893] done", false, 0, 0, NOT},
      {"dots in the time", "+ 31 Dec 19.39.39 [7893] done", false, 0, 0, NOT},
      {"letter in the time", "+ 31 Dec 19:3x:39 [7893] done", false, 0, 0, NOT},
      {"time with hundredths", "+ 31 Dec 19:39:39.12 [7893] done", false, 0, 0, NOT},
      {"two spaces before the PID", "+ 31 Dec 19:39:39  [7893] done", false, 0, 0, NOT},
      {"fixed-column line", "+ 14 Jun 07:12:20 BINK Connect 33600", false, 0, 0, NOT},
      {"fixed-column line with a number tag", "+ 14 Jun 07:12:20 [12] ", true, '+', 12, ""},
  };
  for (const ShapeCase &c : cases) {
    SCOPED_TRACE(c.name);
    BinkdLine binkd;
    // A number that no case expects, so that a refused line which still wrote its PID would show.
    binkd.pid = 12345;
    // ASSERT, as the field checks below mean nothing after a wrong answer here. It ends the whole
    // test, so the cases after a failing one do not run.
    ASSERT_EQ(parse_binkd_line(c.line, &binkd), c.binkd);
    if (!c.binkd) {
      EXPECT_EQ(binkd.pid, 12345u) << "a line of another shape leaves the fields as they were";
      continue;
    }
    EXPECT_EQ(binkd.mark, c.mark);
    // Columns are plain numbers here, not the parser's constants, so a constant that moves by
    // mistake fails the test.
    EXPECT_EQ(binkd.date, c.line.substr(2, 6));
    EXPECT_EQ(binkd.time, c.line.substr(9, 8));
    EXPECT_EQ(binkd.pid, c.pid);
    // The message runs to the line's end, whatever bytes it holds.
    EXPECT_EQ(binkd.message.data() + binkd.message.size(), c.line.data() + c.line.size());
    if (c.message != NOT) {
      EXPECT_EQ(binkd.message, c.message);
    }
  }
}

// Every prefix of a binkd line is too short or of another shape, and none
// is read past its end (the sanitizers see to that part).
TEST(BinkdLine, CutShortAtEveryLength) {
  const std::string line = "+ 31 Dec 19:39:39 [7893] addr: 2:5020/1600.7@fidonet";
  // The "]" is at column 23, so this is 25: the shortest prefix that parses, with an empty
  // message.
  const size_t message_at = line.find("] ") + 2;
  for (size_t len = 0; len <= line.size(); len++) {
    SCOPED_TRACE(len);
    // A string of its own, not a view of line: a read past the cut must not find the rest of the
    // line there.
    std::string prefix = line.substr(0, len);
    BinkdLine binkd;
    // Up to 21 bytes may_be_binkd_line() refuses the prefix, and at 22 to 24 the PID lacks its "]
    // ". From 25 the digit loop accepts it, from 28 the word.
    EXPECT_EQ(parse_binkd_line(prefix, &binkd), len >= message_at);
  }
}

// The word-at-a-time shape test against the plain byte rule: on lines of
// every kind, each with every column up to the message's first byte set in
// turn to each of the 256 bytes, both tell the same shape and the same
// fields.
TEST(BinkdLine, AgreesWithThePlainByteRule) {
  // Some of these are refused as they stand and become binkd lines by one byte: "[007]x" does when
  // its "x" is set to a space.
  const std::vector<std::string> lines = {
      "+ 31 Dec 19:39:39 [7893] incoming session with 127.0.0.1",
      "- 01 Jan 00:00:00 [1] SYS Point Seven",
      "! 15 Feb 23:59:59 [42] x",
      "? 09 Mar 10:11:12 [9999999999] rerror",
      "  28 Apr 01:02:03 [77] debug",
      "+ 01 May 01:02:03 [1] ",
      "+ 01 Jun 01:02:03 [12345678901] x",
      "- 07 Jul 07:07:07 [007]x",
      "+ 14 Aug 07:12:20 BINK Connect 33600",
      "+ 30 Sep 99:99:99 [0] done (",
      "+ 31 Oct 19:39:39 [1]\xff\xff",
      "- 11 Nov 11:11:11 [11] ",
      "+ 31 Dec 19:39:39 [7893]",
      // PIDs of every width, on lines just shorter and just longer than
      // the eight columns after the "[" and the one after them.
      "+ 01 Jan 01:02:03 [12] ",
      "+ 01 Jan 01:02:03 [123] ab",
      "+ 01 Jan 01:02:03 [1234] ",
      "+ 01 Jan 01:02:03 [12345] a",
      "+ 01 Jan 01:02:03 [123456] ",
      "+ 01 Jan 01:02:03 [123456] a",
      "+ 01 Jan 01:02:03 [1234567] ",
      "+ 01 Jan 01:02:03 [1234567] a",
      "+ 01 Jan 01:02:03 [12345678] ",
      "+ 01 Jan 01:02:03 [12345678] abc",
      "+ 01 Jan 01:02:03 [123456789] abc",
      "+ 01 Jan 01:02:03 [9876543210] abc",
      "+ 01 Jan 01:02:03 [0000000] abc",
  };
  for (const std::string &base : lines) {
    // Every column up to the message's first byte, and one past it.
    const size_t columns = base.find("] ") != std::string::npos ? base.find("] ") + 4 : 26;
    // With "[7893] " the limit is 23 + 4, so columns 0 to 26 are changed; a shorter line stops at
    // its own end.
    for (size_t column = 0; column < base.size() && column < columns; column++) {
      // An int, since an unsigned char would wrap from 255 to 0 and never end the loop.
      for (int byte = 0; byte < 256; byte++) {
        std::string line = base;
        line[column] = static_cast<char>(byte);
        BinkdLine fast, plain;
        const bool is_fast = parse_binkd_line(line, &fast);
        const bool is_plain = plain_parse_binkd_line(line, &plain);
        // Stops at the first difference. Column and byte are printed because the changed byte may
        // not be readable in the line itself.
        ASSERT_EQ(is_fast, is_plain) << line << " (column " << column << ", byte " << byte << ")";
        if (!is_fast)
          continue;
        ASSERT_EQ(fast.mark, plain.mark) << line;
        ASSERT_EQ(fast.date, plain.date) << line;
        ASSERT_EQ(fast.time, plain.time) << line;
        // Digits set in the PID's columns test the sums of digits_value(): "7" at column 19 turns
        // [1234567] into 7234567.
        ASSERT_EQ(fast.pid, plain.pid) << line;
        ASSERT_EQ(fast.message, plain.message) << line;
      }
    }
  }
}

}  // namespace
