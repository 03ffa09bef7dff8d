/*
 * Texts are put into a sink and compared with what its destination has received after a flush. The
 * sinks are static, which keeps their 64 KB buffers off the stack, so each use begins with an init
 * that clears the length and error left by the one before.
 */
#include "analysis/report_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace {

TEST(ReportSink, LogTextIsMadeTerminalSafe) {
  // The case with a zero byte states its length, since a string made from the bare literal would
  // end at that byte.
  struct {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1b[2J\x07", "?[2J?"},
      {std::string("a\0b", 3), "a?b"},
      {"tab\tstays", "tab\tstays"},
      {"\r\n\x1A", "???"},
      {"\x7f", "?"},
      {"\x80\xC0\xC4\xFF", "\x80\xC0\xC4\xFF"},
      {" ~", " ~"},
  };
  for (const auto &c : cases) {
    std::string text;
    static ReportSink out;
    sink_init_mem(&out, &text);
    sink_put_log_text(&out, c.in.data(), c.in.size());
    sink_flush(&out);
    EXPECT_EQ(text, c.out);
  }
}

TEST(ReportSink, ControlByteFoundAtEveryPositionOfEveryLength) {
  // Texts are checked sixteen bytes at a time, the last sixteen overlapping;
  // a control byte must be caught wherever it stands.
  for (size_t len = 1; len <= 40; len++) {
    for (size_t at = 0; at < len; at++) {
      std::string in(len, 'a'), expected(len, 'a');
      in[at] = at % 2 ? '\x1b' : '\x7f';
      // The mirrored position gets a byte above 0x7F, which must pass unchanged. In the middle of
      // an odd length both positions are the same, and the control byte is kept: length 5, at 2.
      in[len - 1 - at] = in[len - 1 - at] == 'a' ? '\xE9' : in[len - 1 - at];
      expected[at] = '?';
      expected[len - 1 - at] = expected[len - 1 - at] == 'a' ? '\xE9' : expected[len - 1 - at];
      std::string text;
      static ReportSink out;
      sink_init_mem(&out, &text);
      sink_put_log_text(&out, in.data(), in.size());
      sink_flush(&out);
      ASSERT_EQ(text, expected) << "length " << len << ", control byte at " << at;
    }
  }
}

TEST(ReportSink, OwnTextsAreNotFiltered) {
  std::string text;
  static ReportSink out;
  sink_init_mem(&out, &text);
  sink_puts(&out, "\n \xC0\xC4 File Request of ");
  sink_flush(&out);
  EXPECT_EQ(text, "\n \xC0\xC4 File Request of ");
}

TEST(ReportSink, LongOutputArrivesWholeAndInOrder) {
  std::string text, expected;
  static ReportSink out;
  sink_init_mem(&out, &text);
  for (int i = 0; i < 50000; i++) {
    std::string row = "\nrow " + std::to_string(i);
    expected += row;
    sink_put(&out, row.data(), row.size());
  }
  // The rows come to 488890 bytes, over seven buffers, so many flushes fall between them. This
  // text is larger than the buffer and must still arrive after the rows that are waiting.
  std::string big(3 * SINK_BUFFER_SIZE, 'x');
  sink_put(&out, big.data(), big.size());
  expected += big;
  sink_flush(&out);
  EXPECT_EQ(text, expected);
}

TEST(ReportSink, WriteErrorIsKept) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  static ReportSink out;
  sink_init_fd(&out, fd);
  sink_puts(&out, "report");
  EXPECT_FALSE(sink_flush(&out));
  EXPECT_EQ(out.error, ENOSPC);
  // The kept error stops this text from being written, and the second flush still reports failure.
  sink_puts(&out, "more");
  EXPECT_FALSE(sink_flush(&out));
  close(fd);
}

}  // namespace
