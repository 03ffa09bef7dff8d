// The report's way out: log text made terminal-safe by every copy engine
// alike, the program's own texts as they stand, blocks or lines as the
// destination wants them, and the first failed write kept, with nothing
// written after it.
#include "output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "testing/recording_output.h"

namespace {

// The buffer's size, as a value of the test's own (comparisons take their
// operands by reference).
const size_t BUFFER = Output::BUFFER_SIZE;

const CopyEngine ENGINES[] = {CopyEngine::SCALAR, CopyEngine::VECTOR};

const char *engine_name(CopyEngine engine) {
  return engine == CopyEngine::SCALAR ? "scalar" : "vector";
}

// The rule, byte by byte: below 0x20 except TAB, and 0x7F, become "?".
std::string shown(const std::string &text) {
  std::string s = text;
  for (char &c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7F)
      c = '?';
  }
  return s;
}

std::string long_text(size_t len) {
  std::string text;
  for (size_t i = 0; i < len; i++)
    text += static_cast<char>(i * 37 + i / 3);  // every byte value, in no pattern of 16
  return text;
}

TEST(Output, LogTextIsMadeTerminalSafeByEveryEngine) {
  struct {
    const char *name;
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text", "plain text"},
      {"an escape sequence and a bell", "\x1b[2J\x07", "?[2J?"},
      {"a zero byte", std::string("a\0b", 3), "a?b"},
      {"a tab stays", "tab\tstays", "tab\tstays"},
      {"CR, LF and Ctrl-Z", "\r\n\x1A", "???"},
      {"DEL", "\x7f", "?"},
      {"bytes 0x80 and above pass", "\x80\xC0\xC4\xFF", "\x80\xC0\xC4\xFF"},
      {"the printable ends", " ~", " ~"},
      {"0x1F and 0x20, 0x7E and 0x7F, 0x80", "\x1F\x20\x7E\x7F\x80", "? ~?\x80"},
      {"empty", "", ""},
      {"an escape across the first sixteen bytes", "Tundra Relay (2:4\x1b[31m63/68@fidonet)",
       "Tundra Relay (2:4?[31m63/68@fidonet)"},
      {"sixteen controls", std::string(16, '\x01'), std::string(16, '?')},
      {"seventeen tabs", std::string(17, '\t'), std::string(17, '\t')},
      {"every byte value, 256 of them", long_text(256), shown(long_text(256))},
      {"a text of 1000 crossing many vector widths", long_text(1000), shown(long_text(1000))},
      {"a text longer than the buffer", long_text(3 * BUFFER + 5),
       shown(long_text(3 * BUFFER + 5))},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(shown(c.in), c.out) << c.name << ": the table and the rule disagree";
    for (CopyEngine engine : ENGINES) {
      StringOutput out(engine);
      out.put_log_text(c.in);
      EXPECT_TRUE(out.text() == c.out) << c.name << ", " << engine_name(engine) << " engine";
    }
  }
}

TEST(Output, ControlByteFoundAtEveryPositionOfEveryLength) {
  // Texts are copied sixteen bytes at a time, the last sixteen overlapping;
  // a control byte must be caught wherever it stands, and a high byte kept.
  for (CopyEngine engine : ENGINES) {
    for (size_t len = 1; len <= 40; len++) {
      for (size_t at = 0; at < len; at++) {
        std::string in(len, 'a');
        in[at] = at % 2 ? '\x1b' : '\x7f';
        if (in[len - 1 - at] == 'a')
          in[len - 1 - at] = '\xE9';
        StringOutput out(engine);
        out.put_log_text(in);
        ASSERT_EQ(out.text(), shown(in))
            << engine_name(engine) << ", length " << len << ", control byte at " << at;
      }
    }
  }
}

TEST(Output, LogTextCrossingTheBufferEnd) {
  // The copy is cut where the buffer fills and goes on in the next one; at
  // every place near its end, in pieces shorter and longer than sixteen.
  for (CopyEngine engine : ENGINES) {
    for (size_t before : {BUFFER - 40, BUFFER - 17, BUFFER - 16, BUFFER - 15, BUFFER - 1, BUFFER}) {
      for (size_t len : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{100}}) {
        std::string text = long_text(len);
        StringOutput out(engine);
        out.put(std::string(before, '.'));
        out.put_log_text(text);
        out.put("|");
        ASSERT_TRUE(out.text() == std::string(before, '.') + shown(text) + "|")
            << engine_name(engine) << ", " << before << " bytes before, " << len << " of log text";
      }
    }
  }
}

TEST(Output, OwnTextsAreNotFiltered) {
  StringOutput out;
  out.put("\n \xC0\xC4 File Request of \x1b\t\x7f");
  EXPECT_EQ(out.text(), "\n \xC0\xC4 File Request of \x1b\t\x7f");
}

TEST(Output, LongOutputArrivesWholeAndInOrder) {
  // Many small pieces, pieces of log text, and one larger than the buffer
  // that goes straight through after what is buffered.
  for (CopyEngine engine : ENGINES) {
    RecordingOutput out(false, engine);
    std::string expected;
    for (int i = 0; i < 50000; i++) {
      std::string row = "\nrow " + std::to_string(i);
      expected += row;
      out.put(row);
      if (i % 1000 == 0) {
        out.put_log_text("\x1b" + row);
        expected += "?" + shown(row);
      }
    }
    std::string big(3 * BUFFER, 'x');
    out.put(big);
    expected += big;
    out.put("end");
    expected += "end";
    EXPECT_TRUE(out.flush());
    EXPECT_TRUE(out.all() == expected) << engine_name(engine);
    // Blocks of the buffer's size, never more, except the large piece.
    for (const std::string &w : out.writes)
      EXPECT_TRUE(w.size() <= BUFFER || w == big) << w.size();
  }
}

TEST(Output, BlockBufferedUntilFullOrFlushed) {
  RecordingOutput out(false);
  out.put("\nConnected to Node");
  out.end_line();
  out.put("\nConnection from Hub");
  out.end_line();
  EXPECT_TRUE(out.writes.empty()) << "a file or pipe gets the report in blocks";
  std::string filler(BUFFER, 'f');
  out.put_log_text(filler);
  ASSERT_EQ(out.writes.size(), 1u) << "the buffer filled up and went out";
  EXPECT_EQ(out.writes[0].size(), BUFFER);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.all(), "\nConnected to Node\nConnection from Hub" + filler);
}

TEST(Output, LineBufferedWritesEachFinishedLine) {
  // On a terminal each report line shows as soon as it is complete, and
  // only then: a line in several pieces goes out in one write.
  RecordingOutput out(true);
  out.put("\nConnected to ");
  out.put_log_text("Node (1:2/3@fidonet)");
  EXPECT_TRUE(out.writes.empty());
  out.end_line();
  ASSERT_EQ(out.writes, std::vector<std::string>({"\nConnected to Node (1:2/3@fidonet)"}));
  out.end_line();
  EXPECT_EQ(out.writes.size(), 1u) << "nothing buffered, nothing written";
  out.put("\n \xC0\xC4 File Request of ");
  out.put_log_text("FILES");
  out.end_line();
  EXPECT_EQ(out.writes, std::vector<std::string>({"\nConnected to Node (1:2/3@fidonet)",
                                                  "\n \xC0\xC4 File Request of FILES"}));
}

TEST(Output, NamesGoOutInOrderThroughTheNameWriter) {
  RecordingOutput out;
  out.put("\nChecking file ");
  out.put_name("log");
  out.put("\n");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.writes, std::vector<std::string>({"\nChecking file ", "<log>", "\n"}));
  // A destination that takes names as text buffers them with the rest: one
  // write for the lot.
  RecordingOutput as_text(false, fastest_copy_engine(), Names::AS_TEXT);
  as_text.put("\nChecking file ");
  as_text.put_name("log");
  as_text.put("\n");
  EXPECT_EQ(as_text.writes, std::vector<std::string>()) << "nothing before the flush";
  EXPECT_TRUE(as_text.flush());
  EXPECT_EQ(as_text.writes, std::vector<std::string>({"\nChecking file log\n"}));
  // Without a name writer of its own, a destination gets the name's bytes,
  // as they are: a path is shown as it was typed, not made terminal-safe.
  StringOutput plain;
  plain.put("\nChecking file ");
  plain.put_name("my\x1b log");
  plain.put("\n");
  EXPECT_EQ(plain.text(), "\nChecking file my\x1b log\n");
}

TEST(Output, FirstWriteErrorIsKeptAndNothingIsWrittenAfterIt) {
  // The destination fails at one write; every way of writing is tried
  // after it. The error stays the first one, and the destination is never
  // asked to write again, even once it would take writes.
  struct {
    const char *name;
    int fail_from;
    std::vector<std::string> written;
  } cases[] = {
      {"the first write", 0, {}},
      {"the name", 1, {"report "}},
      {"the write after the name", 2, {"report ", "<name>"}},
  };
  for (const auto &c : cases) {
    RecordingOutput out;
    out.fail_from = c.fail_from;
    out.put("report ");
    out.put_name("name");
    out.put(" more");
    bool ok = out.flush();
    EXPECT_FALSE(ok) << c.name;
    EXPECT_TRUE(out.failed()) << c.name;
    EXPECT_EQ(out.error(), ENOSPC) << c.name;
    int attempts = out.attempts;
    out.fail_from = -1;
    out.error_to_give = EIO;
    out.put("after");
    out.put_log_text("after");
    out.put(std::string(2 * BUFFER, 'x'));
    out.put_log_text(std::string(2 * BUFFER, 'x'));
    out.put_name("after");
    out.end_line();
    EXPECT_FALSE(out.flush()) << c.name;
    EXPECT_EQ(out.error(), ENOSPC) << c.name;
    EXPECT_EQ(out.attempts, attempts) << c.name << ": written to after the failure";
    EXPECT_EQ(out.writes, c.written) << c.name;
  }
}

TEST(Output, WriteErrorOnALineBufferedDestination) {
  RecordingOutput out(true);
  out.fail_from = 1;
  out.put("\nConnected to A");
  out.end_line();
  EXPECT_FALSE(out.failed());
  out.put("\nConnected to B");
  out.end_line();
  EXPECT_TRUE(out.failed()) << "the failure is known as soon as the line was written";
  EXPECT_EQ(out.error(), ENOSPC);
  out.put("\nConnected to C");
  out.end_line();
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.writes, std::vector<std::string>({"\nConnected to A"}));
}

TEST(Output, AllWellUntilTheFirstFailure) {
  RecordingOutput out;
  EXPECT_FALSE(out.failed());
  EXPECT_EQ(out.error(), 0);
  EXPECT_TRUE(out.flush()) << "nothing to write";
  out.put("report");
  EXPECT_TRUE(out.flush());
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.writes, std::vector<std::string>({"report"})) << "an empty buffer is not written";
  EXPECT_EQ(out.error(), 0);
}

}  // namespace
