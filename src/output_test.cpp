#include "analysis/report_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(ReportSink, LogTextIsMadeTerminalSafe) {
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
  std::string big(3 * SINK_BUFFER_SIZE, 'x');
  sink_put(&out, big.data(), big.size());
  expected += big;
  sink_flush(&out);
  EXPECT_EQ(text, expected);
}

// A destination that takes writes until it fails with ENOSPC, and a name
// writer that marks what it was given.
struct Recorder {
  std::string written;
  int writes_until_full;
};

int record_write(void *context, const char *data, size_t len) {
  Recorder *r = static_cast<Recorder *>(context);
  if (r->writes_until_full-- == 0)
    return ENOSPC;
  r->written.append(data, len);
  return 0;
}

int record_name(void *context, const char *name) {
  static_cast<Recorder *>(context)->written += std::string("<") + name + ">";
  return 0;
}

TEST(ReportSink, WriteErrorIsKept) {
  Recorder r = {"", 1};
  static ReportSink out;
  sink_init(&out, record_write, &r);
  sink_puts(&out, "report");
  EXPECT_TRUE(sink_flush(&out));
  sink_puts(&out, "more");
  EXPECT_FALSE(sink_flush(&out));
  EXPECT_EQ(out.error, ENOSPC);
  // Nothing goes out after the first failure, and it stays the error.
  r.writes_until_full = 10;
  sink_puts(&out, "after");
  EXPECT_FALSE(sink_flush(&out));
  EXPECT_EQ(out.error, ENOSPC);
  EXPECT_EQ(r.written, "report");
}

TEST(ReportSink, NamesGoThroughTheNameWriterInOrder) {
  Recorder r = {"", 100};
  static ReportSink out;
  sink_init(&out, record_write, &r);
  sink_puts(&out, "\nChecking file ");
  sink_put_name(&out, "log");
  sink_puts(&out, "\n");
  sink_flush(&out);
  EXPECT_EQ(r.written, "\nChecking file log\n") << "no name writer: the name's bytes";
  r.written.clear();
  out.write_name = record_name;
  sink_puts(&out, "\nChecking file ");
  sink_put_name(&out, "log");
  sink_puts(&out, "\n");
  sink_flush(&out);
  EXPECT_EQ(r.written, "\nChecking file <log>\n");
}

}  // namespace
