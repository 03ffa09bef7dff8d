#include "line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "binkd_line.h"

#include "testing/plain_phrases.h"
#include "testing/reference_reader.h"
#include "testing/test_logs.h"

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

// Read sizes around the sizes that matter to the reader: a byte at a time,
// a 64-byte word of marks, a line and the character it may lose, and
// 64 KiB.
const size_t READ_SIZES[] = {0,  1,   2,   3,   7,   31,   32,    33,    63,   64,
                             65, 255, 256, 257, 258, 4096, 65535, 65536, 65537};

// How a reader is run over a log.
struct ReaderRun {
  ScanEngine engine;
  size_t max_read;
  size_t fail_at = MemoryInput::NEVER;
};

std::string describe(const ReaderRun &run) {
  std::string s = std::string(name_of(run.engine)) + ", reads of " + std::to_string(run.max_read);
  if (run.fail_at != MemoryInput::NEVER)
    s += ", failing at " + std::to_string(run.fail_at);
  return s;
}

// Where a line the reader gave is wrong in its marks or its piece flag: the
// phrases found from the marks must be the plain rule's, and the flag the
// reference reader's (expected: the reference line at the same place, if
// there is one). Empty if they are right.
std::string line_fault(const PhraseScanner &scanner, const LogLine &line,
                       const ReferenceLine *expected, size_t index) {
  const MarkedText &marked = line.marked;
  if (marked.phrase_starts == nullptr || marked.every_line_starts == nullptr)
    return "line " + std::to_string(index) + " has no marks";
  for (PhraseSet wanted : {EVERY_LINE_PHRASES, AFTER_CONNECT_PHRASES, ANY_LINE_PHRASES}) {
    if (scanner.phrases_in(marked, wanted) != phrases_in_plain(marked.text, wanted))
      return "line " + std::to_string(index) + " \"" + std::string(marked.text) +
             "\": phrases from its marks differ from the plain rule's, wanted " +
             std::to_string(wanted);
  }
  if (expected != nullptr && line.later_piece != expected->later_piece)
    return "line " + std::to_string(index) + " \"" + std::string(marked.text) + "\" is " +
           (line.later_piece ? "" : "not ") + "marked as a later piece";
  return "";
}

struct ReadResult {
  std::vector<std::string> lines;
  bool failed = false;
  std::string fault;  // the first line whose marks or flag are wrong, or an end that does not last
};

// Every line the reader gives for log, by next() alone.
ReadResult read_lines(const std::string &log, const ReaderRun &run) {
  MemoryInput input(log, run.max_read, run.fail_at);
  PhraseScanner scanner(run.engine);
  LineReader reader(input, scanner);
  const std::vector<ReferenceLine> reference = reference_read(log.substr(0, run.fail_at));
  ReadResult result;
  LogLine line;
  while (reader.next(&line)) {
    const size_t i = result.lines.size();
    if (result.fault.empty())
      result.fault = line_fault(scanner, line, i < reference.size() ? &reference[i] : nullptr, i);
    result.lines.emplace_back(line.marked.text);
    line = LogLine();
  }
  if (reader.next(&line) && result.fault.empty())
    result.fault = "a line after the end";
  result.failed = reader.read_failed();
  return result;
}

std::vector<ReaderRun> reader_runs(size_t fail_at = MemoryInput::NEVER) {
  std::vector<ReaderRun> runs;
  for (ScanEngine engine : scan_engines())
    for (size_t size : READ_SIZES)
      runs.push_back({engine, size, fail_at});
  return runs;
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
  const std::string l512 = chain_of_length(512), l513 = chain_of_length(513);
  const std::string zero(1, '\0');
  return {
      {"lines ended by LF", a + "\n" + b + "\n", {a, b}},
      {"CR LF line ends", a + "\r\n" + b + "\r\n", {a, b}},
      {"a lone CR stays in the line", chain("on\re") + "\n" + b + "\n", {chain("on\re"), b}},
      {"a CR at the start of a line stays", "\r" + a + "\n", {"\r" + a}},
      {"CR CR LF keeps the first CR", a + "\r\r\n" + b + "\n", {a + "\r", b}},
      {"LF CR is a line end and a character", a + "\n\r" + b + "\n", {a, "\r" + b}},
      {"CR as the last byte of the file stays", a + "\n" + l255 + "\r", {a, l255 + "\r"}},
      {"Ctrl-Z as the last byte is dropped", a + "\n" + l255 + "\x1A", {a}},
      {"Ctrl-Z before the last byte is a character",
       a + "\n" + l255 + "\x1A\n",
       {a, l255 + "\x1A"}},
      {"Ctrl-Z inside a line is a character", chain("a\x1A b") + "\n", {chain("a\x1A b")}},
      {"Ctrl-Z alone after the last LF", a + "\n" + b + "\n\x1A", {a, b}},
      {"Ctrl-Z after a CR LF at the end", a + "\r\n\x1A", {a}},
      {"Ctrl-Z after a CR that fills a line", a + "\n" + l255 + "\r\x1A", {a, l255 + "\r"}},
      {"Ctrl-Z twice at the end keeps the first", a + "\n" + l255 + "\x1A\x1A", {a, l255 + "\x1A"}},
      {"0xFF is an ordinary character",
       chain("\xFF\xFFz") + "\n" + b + "\n",
       {chain("\xFF\xFFz"), b}},
      {"255 characters and CR LF are one line", l255 + "\r\n" + b + "\n", {l255, b}},
      {"256 characters and LF are one line", l256 + "\n" + b + "\n", {l256, b}},
      {"257 characters lose the last one", l257 + "\n" + b + "\n", {l257.substr(0, 256), "", b}},
      {"300 characters make two lines",
       l300 + "\n" + b + "\n",
       {l300.substr(0, 256), l300.substr(257), b}},
      {"512 characters make two lines", l512 + "\n", {l512.substr(0, 256), l512.substr(257)}},
      {"513 characters lose the line feed with the last piece",
       l513 + "\n" + b + "\n",
       {l513.substr(0, 256), l513.substr(257, 256), b}},
      {"CR LF after 256 characters", l256 + "\r\n" + b + "\n", {l256, b}},
      {"CR as the 257th character is lost", l256 + "\ry\n", {l256, "y"}},
      {"CR, then CR LF after 256 characters", l256 + "\r\r\n" + b + "\n", {l256, "", b}},
      {"unterminated 513 characters make two lines",
       a + "\n" + l513,
       {a, l513.substr(0, 256), l513.substr(257)}},
      {"unterminated 256 characters are a line", a + "\n" + l256, {a, l256}},
      {"unterminated 255 characters are dropped", a + "\n" + l255, {a}},
      {"unterminated short line is dropped", a + "\n" + b, {a}},
      {"unterminated line ending in CR is dropped", a + "\n" + b + "\r", {a}},
      {"a zero byte ends the line's text",
       chain("ab") + zero + "cd\n" + b + "\n",
       {chain("ab"), b}},
      {"a zero byte first gives an empty line", zero + a + "\n" + b + "\n", {"", b}},
      {"a zero byte before CR LF", a + zero + "\r\n" + b + "\n", {a, b}},
      {"zero bytes count toward the 256", zero + l300.substr(1) + "\n", {"", l300.substr(257)}},
      {"300 zero bytes make two empty lines",
       std::string(300, '\0') + "\n" + b + "\n",
       {"", "", b}},
      {"a zero byte in an unterminated 256", a + "\n" + zero + l256.substr(1), {a, ""}},
      {"empty lines", "\n\n\n", {"", "", ""}},
      {"empty lines with CR LF", "\r\n\r\n", {"", ""}},
      {"empty file", "", {}},
      {"a file of one LF", "\n", {""}},
      {"a file of one CR", "\r", {}},
      {"a file of one Ctrl-Z", "\x1A", {}},
  };
}

TEST(LineReader, ReadingRules) {
  for (const ReadCase &c : read_cases()) {
    EXPECT_EQ(reference_lines(c.raw), c.lines) << c.name << " (the reference reader)";
    for (const ReaderRun &run : reader_runs()) {
      ReadResult r = read_lines(c.raw, run);
      EXPECT_EQ(r.lines, c.lines) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(r.fault, "") << c.name << " (" << describe(run) << ")";
      EXPECT_FALSE(r.failed) << c.name << " (" << describe(run) << ")";
    }
  }
}

TEST(LineReader, LaterPiecesOfLongRuns) {
  // Which lines continue a run of more than 256 characters: those after a
  // piece whose dropped character was not the line feed.
  const std::string l256 = chain_of_length(256), l300 = chain_of_length(300);
  const std::string l513 = chain_of_length(513), l514 = chain_of_length(514);
  const std::string b = chain("two");
  struct {
    const char *name;
    std::string raw;
    std::vector<bool> later;  // of each line, in order
  } cases[] = {
      {"a line of 256 and LF", l256 + "\n" + b + "\n", {false, false}},
      {"a line of 256 and CR LF", l256 + "\r\n" + b + "\n", {false, false}},
      {"257 characters: the empty rest is a later piece",
       l256 + "x\n" + b + "\n",
       {false, true, false}},
      {"300 characters", l300 + "\n" + b + "\n", {false, true, false}},
      {"a CR lost after 256, then CR LF", l256 + "\r\r\n" + b + "\n", {false, true, false}},
      {"513 characters lose their line feed", l513 + "\n" + b + "\n", {false, true, false}},
      {"514 characters", l514 + "\n" + b + "\n", {false, true, true, false}},
      {"zero bytes count toward the run",
       std::string(300, '\0') + "\n" + b + "\n",
       {false, true, false}},
      {"no line feed at all", std::string(800, 'x'), {false, true, true}},
      {"a run longer than a block", std::string(70000, 'x') + "\n" + b + "\n",
       std::vector<bool>(70000 / 257, true)},
  };
  cases[9].later[0] = false;
  cases[9].later.push_back(true);  // the rest of the run, 70000 % 257 characters
  cases[9].later.push_back(false);
  for (const auto &c : cases) {
    const std::vector<ReferenceLine> reference = reference_read(c.raw);
    std::vector<bool> later;
    for (const ReferenceLine &line : reference)
      later.push_back(line.later_piece);
    ASSERT_EQ(later, c.later) << c.name << " (the reference reader)";
    // read_lines() checks each line's flag against the reference reader's.
    for (const ReaderRun &run : reader_runs()) {
      ReadResult r = read_lines(c.raw, run);
      EXPECT_EQ(r.lines.size(), c.later.size()) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(r.fault, "") << c.name << " (" << describe(run) << ")";
    }
  }
}

TEST(LineReader, ReadingRulesInTheReportOfEveryPath) {
  const size_t read_sizes[] = {0, 1, 2, 3, 7, 31, 32, 33, 255, 256, 257, 258, 4096};
  for (const ReadCase &c : read_cases()) {
    const std::string expected = lines_report_of(c.lines);
    EXPECT_EQ(reference_report_of(c.raw), expected) << c.name << " (read a character at a time)";
    for (const PassPath &path : every_pass_path())
      for (size_t size : read_sizes)
        EXPECT_EQ(report_of(c.raw, size, path), expected)
            << c.name << " (" << path.name << ", reads of " << size << ")";
  }
}

TEST(LineReader, EveryByteOfTheCasesIsTheLastOfARead) {
  // Reads of every size up to 40, then sizes around a line of 256 and its
  // lost character: each byte of the cases ends a read at some point.
  std::vector<size_t> sizes;
  for (size_t s = 1; s <= 40; s++)
    sizes.push_back(s);
  for (size_t s : {55, 89, 144, 233, 254, 259, 377, 513, 610, 987})
    sizes.push_back(s);
  for (const ReadCase &c : read_cases())
    for (ScanEngine engine : scan_engines())
      for (size_t size : sizes) {
        ReaderRun run{engine, size};
        ReadResult r = read_lines(c.raw, run);
        ASSERT_EQ(r.lines, c.lines) << c.name << " (" << describe(run) << ")";
        ASSERT_EQ(r.fault, "") << c.name << " (" << describe(run) << ")";
      }
}

TEST(LineReader, ChainLinesAreVisibleInTheReport) {
  // The report checks above rely on every chain line showing in the report.
  EXPECT_EQ(report_of(log_of({chain("one"), chain("two"), chain("three")})),
            "\nPlease wait...\n"
            "\nConnected to Connect two at one"
            "\nConnected to Connect three at two" +
                totals_block("14 Jun", "14 Jun", 0, 3, 0, 0, 0, 0, 0) +
                "\n\nAddress          Calls (%) [Total mailer connections: 3]");
}

// Stretches that matter to the reader, to be placed across a block end: a
// CR LF pair, a line of 256 and one of more, a zero byte, phrases of every
// kind, an unterminated line at the end.
std::string boundary_tail() {
  return log_line("Ring") + "\r\n" + chain_of_length(256) + "\n" + chain_of_length(300) + "\r\n" +
         log_line(std::string("Node\0(1:1/1@x)", 14)) + "\n" +
         log_line("Received: 1/100 Sent: 2/200") + "\n" + "\r\r\n" + log_line("No Carrier") + "\n" +
         chain_of_length(255) + "\r\n" + log_line("File Request (A)") + "\n" +
         std::string(257, 'z') + "\n" + log_line("Dialing 1:2/3") + "\n";
}

TEST(LineReader, LinesAcrossTheEndOfABlock) {
  // The tail starts at every place in the last 700 bytes of the reader's
  // first block, so that each of its bytes is the block's last one.
  const std::string tail = boundary_tail();
  const size_t block = reader_block_size();
  ASSERT_GT(block, tail.size() + 2);
  for (size_t back = 1; back <= tail.size() + 2; back += back < 300 ? 1 : 5) {
    const std::string log = log_with_tail_at(block - back, tail) + chain_of_length(256);
    const std::vector<std::string> expected = reference_lines(log);
    for (ScanEngine engine : scan_engines())
      for (size_t size : {size_t{0}, block - 1}) {
        ReaderRun run{engine, size};
        ReadResult r = read_lines(log, run);
        ASSERT_EQ(r.lines, expected)
            << "tail " << back << " bytes before the block end (" << describe(run) << ")";
        ASSERT_EQ(r.fault, "") << "tail " << back << " bytes before the block end ("
                               << describe(run) << ")";
      }
  }
}

// Log text that stresses the reader: short and long lines, CR and LF in all
// orders, Ctrl-Z and zero bytes, the phrases of calls and words that nearly
// are, and binkd's lines and messages, which all begin with the pair "] ".
std::string random_log(unsigned seed, size_t pieces_max = 200) {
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
                          "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                          "+ 31 Dec 19:39:39 [7] ",
                          "] done (from 1:2/3, OK, S/R: 0/0 (0/0 bytes))",
                          "] Remote supports MB",
                          "] sent: x",
                          "Connecting",
                          "Received mail",
                          "Dial tone",
                          "File Requeued"};
  std::string log;
  size_t n = rng() % pieces_max;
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

TEST(LineReader, AgreesWithTheReferenceReaderOnRandomLogs) {
  for (unsigned seed = 1; seed <= 300; seed++) {
    const std::string log = random_log(seed);
    const std::vector<std::string> expected = reference_lines(log);
    for (const ReaderRun &run : reader_runs()) {
      if (seed > 60 && run.max_read != 0 && run.max_read != 1 && run.max_read != 65)
        continue;
      ReadResult r = read_lines(log, run);
      ASSERT_EQ(r.lines, expected) << "seed " << seed << " (" << describe(run) << ")";
      ASSERT_EQ(r.fault, "") << "seed " << seed << " (" << describe(run) << ")";
    }
  }
}

TEST(LineReader, LongRandomLogsCrossManyBlocks) {
  // Random logs of several blocks, so that refills meet every kind of
  // stretch at the block's end, and at the ends of reads of odd sizes.
  for (unsigned seed = 1; seed <= 6; seed++) {
    std::string log;
    for (unsigned part = 0; log.size() < 300000; part++)
      log += random_log(seed * 1000 + part, 400);
    const std::vector<std::string> expected = reference_lines(log);
    for (ScanEngine engine : scan_engines())
      for (size_t size : {0, 1, 257, 4099, 65535}) {
        ReaderRun run{engine, static_cast<size_t>(size)};
        ReadResult r = read_lines(log, run);
        ASSERT_EQ(r.lines, expected) << "seed " << seed << " (" << describe(run) << ")";
        ASSERT_EQ(r.fault, "") << "seed " << seed << " (" << describe(run) << ")";
      }
  }
}

TEST(LineReader, ReadErrorEndsTheInputAfterTheLinesReadBeforeIt) {
  // The lines read before the failed read are given, as if the input had
  // ended there, and the reader says that a read failed.
  const std::string log = log_of({log_line("Ring"), log_line("Connect 2400"), chain_of_length(256),
                                  log_line("Node (1:2/3@x)")}) +
                          chain_of_length(300) + "\r\n" + log_line("Received: 1/1") + "\r\x1A";
  std::vector<size_t> fail_ats = {0, 1, 23, 24, 25, log.size() - 2, log.size() - 1, log.size()};
  for (size_t at = 30; at < log.size(); at += 37)
    fail_ats.push_back(at);
  for (size_t fail_at : fail_ats) {
    const std::vector<std::string> expected = reference_lines(log.substr(0, fail_at));
    for (const ReaderRun &run : reader_runs(fail_at)) {
      ReadResult r = read_lines(log, run);
      EXPECT_EQ(r.lines, expected) << describe(run);
      EXPECT_TRUE(r.failed) << describe(run);
      EXPECT_EQ(r.fault, "") << describe(run);
    }
  }
}

// What one call of skip_lines_without() and the next() after it gave.
struct SkipStep {
  bool skipped;  // skip_lines_without() was called
  std::string dated;
  // The skip ended after dated, a line it stops at: next() was not called,
  // and the next step skips again.
  bool after_stopping_date = false;
  bool has_line;
  std::string line;
  bool later_piece = false;
};

// Runs a reader over log as a pass that wants only the lines of wanted
// would: skip_lines_without() before each next() (before every skip_every-th
// one), checking the marks of each line given (its piece flag is checked
// by check_skips()).
// Which dated lines a pass's skips stop at: none; every one; or, as with
// the day table, every one before the first date and then each whose date
// is not the one held.
enum class Until { NOTHING, DATED, NEW_DATE };

std::vector<SkipStep> skip_steps(const std::string &log, const ReaderRun &run, PhraseSet wanted,
                                 std::string *fault, unsigned skip_every = 1,
                                 Until until = Until::NOTHING,
                                 FirstPieceOnly first_piece_only = nullptr) {
  MemoryInput input(log, run.max_read, run.fail_at);
  PhraseScanner scanner(run.engine);
  LineReader reader(input, scanner, first_piece_only);
  std::vector<SkipStep> steps;
  LogLine line;
  std::string held;  // the date the pass holds, once it holds one
  bool dated_yet = false;
  bool skip_again = false;
  for (unsigned n = 0;; n++) {
    SkipStep step;
    step.skipped = skip_again || n % skip_every == 0;
    DatedStop stop;
    if (until == Until::DATED || (until == Until::NEW_DATE && !dated_yet))
      stop.kind = DatedStop::ANY;
    else if (until == Until::NEW_DATE)
      stop = {DatedStop::OTHER_DATE, held};
    if (step.skipped) {
      const LineReader::Skipped skipped = reader.skip_lines_without(wanted, stop);
      step.dated = std::string(skipped.dated);
      step.after_stopping_date = skipped.after_stopping_date;
    }
    if (!step.dated.empty()) {
      held = std::string(date_of(step.dated));
      dated_yet = true;
    }
    skip_again = step.after_stopping_date;
    if (skip_again) {
      step.has_line = false;
      steps.push_back(step);
      continue;
    }
    step.has_line = reader.next(&line);
    if (step.has_line) {
      if (line.marked.text.find(':') != std::string_view::npos) {
        held = std::string(date_of(line.marked.text));
        dated_yet = true;
      }
      step.line = std::string(line.marked.text);
      step.later_piece = line.later_piece;
      if (fault->empty())
        *fault = line_fault(scanner, line, nullptr, steps.size());
    }
    steps.push_back(step);
    if (!step.has_line)
      return steps;
  }
}

bool dated(const ReferenceLine &line) { return line.text.find(':') != std::string::npos; }

// Whether the steps are the reference lines with some lines passed over:
// each passed over line holds no phrase of wanted, and is not a dated line
// that until stops at, but for the last one of a skip that ends after such
// a line; each skip gives the last passed over line that holds a colon
// (empty if none); each line given has the reference's piece flag. Where
// lines repeat, any way of reading the steps so will do. Empty if so, else
// why not.
std::string check_skips(const std::vector<ReferenceLine> &lines, const std::vector<SkipStep> &steps,
                        PhraseSet wanted, Until until = Until::NOTHING) {
  std::vector<size_t> at = {0};  // where the reference may stand before each step
  for (size_t s = 0; s < steps.size(); s++) {
    const SkipStep &step = steps[s];
    std::vector<bool> next(lines.size() + 2, false);
    for (size_t i : at) {
      // The date held before line i: that of the last dated line before it.
      bool dated_yet = false;
      std::string held;
      for (size_t k = 0; k < i; k++)
        if (dated(lines[k])) {
          dated_yet = true;
          held = std::string(date_of(lines[k].text));
        }
      auto stops_at = [&](const ReferenceLine &line) {
        return dated(line) && (until == Until::DATED || (until == Until::NEW_DATE && !dated_yet) ||
                               (until == Until::NEW_DATE && date_of(line.text) != held));
      };
      std::string last_dated;
      for (size_t j = i; j <= lines.size(); j++) {
        if (step.after_stopping_date) {
          if (step.skipped && j < lines.size() && stops_at(lines[j]) &&
              phrases_in_plain(lines[j].text, wanted) == 0 && lines[j].text == step.dated)
            next[j + 1] = true;
        } else if (last_dated == step.dated) {
          if (!step.has_line && j == lines.size())
            next[j] = true;
          if (step.has_line && j < lines.size() && lines[j].text == step.line &&
              lines[j].later_piece == step.later_piece)
            next[j + 1] = true;
        }
        if (!step.skipped || j == lines.size() || phrases_in_plain(lines[j].text, wanted) != 0 ||
            stops_at(lines[j]))
          break;
        if (dated(lines[j]))
          last_dated = lines[j].text;
      }
    }
    at.clear();
    for (size_t j = 0; j < next.size(); j++)
      if (next[j])
        at.push_back(j);
    if (at.empty())
      return "step " + std::to_string(s) + ": skip gave \"" + step.dated + "\", then " +
             (step.after_stopping_date ? std::string("ended after it")
              : step.has_line ? std::string(step.later_piece ? "the later piece" : "the line") +
                                    " \"" + step.line + "\""
                              : "the end");
  }
  return "";
}

// The last line that holds a colon before the last line.
std::string last_dated(const std::vector<std::string> &lines) {
  std::string dated;
  for (size_t i = 0; i + 1 < lines.size(); i++)
    if (lines[i].find(':') != std::string::npos)
      dated = lines[i];
  return dated;
}

TEST(LineReader, SkipPassesOverTheLinesWithoutThePhrases) {
  // Quiet lines, then the first line that holds a phrase: one skip passes
  // over all of them, gives the last dated one and leaves next() at the
  // phrase line, at any read size.
  const std::string q1 = log_line("quiet one"), q2 = log_line("quiet two");
  const std::string undated = "+ no date on this line";
  const std::string ring = log_line("Ring");
  const std::string long_dated = quiet_line(256, true, 7);
  const std::string many = log_with_tail_at(200000, log_of({ring}));
  struct {
    const char *name;
    std::string log;
    std::string dated;              // what the first skip gives
    std::vector<std::string> then;  // the lines next() gives after it
  } cases[] = {
      {"dated lines, then a phrase", log_of({q1, q2, ring}), q2, {ring}},
      {"one quiet line", log_of({q1, ring}), q1, {ring}},
      {"three quiet lines, only the first dated", log_of({q1, undated, undated, ring}), q1, {ring}},
      {"CR LF lines, the last one undated",
       q1 + "\r\n" + undated + "\r\n" + ring + "\r\n",
       q1,
       {ring}},
      {"the last dated line is not the last line", log_of({q1, q2, undated, ring}), q2, {ring}},
      {"no dated line passed over", log_of({undated, undated, ring}), "", {ring}},
      {"the first line holds the phrase", log_of({ring, q1}), "", {ring, q1}},
      {"CR LF line ends", q1 + "\r\n" + q2 + "\r\n" + ring + "\r\n", q2, {ring}},
      {"a dated line of 256 characters", log_of({q1, long_dated, ring}), long_dated, {ring}},
      {"a colon anywhere dates the line", log_of({q1, "no date:", ring}), "no date:", {ring}},
      {"the phrase late in its line", log_of({q1, log_line("xx Ring")}), q1, {log_line("xx Ring")}},
      {"every kind of phrase line",
       log_of({q1, log_line("File Request (X)"), q2, log_line("Spawning BBS")}),
       q1,
       {log_line("File Request (X)"), q2, log_line("Spawning BBS")}},
      {"quiet lines to the end", log_of({q1, q2, undated}), q2, {}},
      {"quiet lines to an unterminated end", log_of({q1, q2}) + "Ring", q2, {}},
      {"an empty log", "", "", {}},
      {"many quiet lines", many, last_dated(reference_lines(many)), {ring}},
  };
  for (const auto &c : cases) {
    for (const ReaderRun &run : reader_runs()) {
      std::string fault;
      std::vector<SkipStep> steps = skip_steps(c.log, run, EVERY_LINE_PHRASES, &fault, 1000000);
      ASSERT_FALSE(steps.empty());
      EXPECT_EQ(steps[0].dated, c.dated) << c.name << " (" << describe(run) << ")";
      std::vector<std::string> then;
      for (const SkipStep &step : steps)
        if (step.has_line)
          then.push_back(step.line);
      EXPECT_EQ(then, c.then) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(fault, "") << c.name << " (" << describe(run) << ")";
    }
  }
}

TEST(LineReader, SkipAfterAPhraseLine) {
  // A skip after the reader has read a line, with the lines after it in the
  // buffer: short runs of quiet lines are passed over one at a time, longer
  // ones partly so and then in bulk; either way all of them, with the last
  // dated one given. Lines that only nearly hold a phrase are passed over
  // once a quiet line has been.
  const std::string ring = log_line("Ring"), connect = log_line("Connect 2400");
  const std::string q1 = log_line("quiet one"), q2 = log_line("quiet two");
  const std::string undated = "+ no date on this line";
  const std::string near1 = log_line("Connecting to uplink"), near2 = log_line("Received mail");
  const std::string near3 = log_line("Dial tone lost"), near4 = log_line("File Requeued");
  struct {
    const char *name;
    std::string log;
    std::string dated;  // what the skip after the first line gives
  } cases[] = {
      {"no quiet line", log_of({ring, connect}), ""},
      {"one quiet line", log_of({ring, q1, connect}), q1},
      {"two quiet lines", log_of({ring, q1, q2, connect}), q2},
      {"two quiet lines, the second undated", log_of({ring, q1, undated, connect}), q1},
      {"three quiet lines, only the first dated", log_of({ring, q1, undated, undated, connect}),
       q1},
      {"five quiet lines", log_of({ring, q1, q2, undated, q1, undated, connect}), q1},
      {"CR LF lines", ring + "\r\n" + q1 + "\r\n" + q2 + "\r\n" + connect + "\r\n", q2},
      {"a quiet line, then near misses", log_of({ring, q1, near1, near2, connect}), near2},
      {"a quiet line, then an undated near miss", log_of({ring, q1, "+ Connecting", connect}), q1},
      {"a quiet line, then other near misses", log_of({ring, q1, near3, near4, connect}), near4},
      {"near misses after a quiet line, CR LF",
       ring + "\r\n" + q1 + "\r\n" + near1 + "\r\n" + connect + "\r\n", near1},
  };
  for (const auto &c : cases) {
    for (const ReaderRun &run : reader_runs()) {
      std::string fault;
      std::vector<SkipStep> steps = skip_steps(c.log, run, EVERY_LINE_PHRASES, &fault);
      ASSERT_EQ(steps.size(), 3u) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(steps[0].line, ring) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(steps[1].dated, c.dated) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(steps[1].line, connect) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(fault, "") << c.name << " (" << describe(run) << ")";
    }
  }
}

TEST(LineReader, SkipUpToTheFirstDatedLine) {
  // Before the first date: a skip passes over undated quiet lines only, up
  // to the first dated line or phrase line, also within a long run whose
  // end has not been read yet. It may leave some of them to next(). A
  // dated line that holds no phrase it may pass over too, as the last.
  const std::string undated = "+ no date on this line";
  const std::string q1 = log_line("quiet one");
  const std::string ring = log_line("Ring");
  const std::string long_undated(600, 'x');
  const std::string long_dated_late = std::string(520, 'y') + "12:00 quiet";
  struct {
    const char *name;
    std::string log;
    std::vector<std::string> from;  // the lines from the first dated or phrase line on
  } cases[] = {
      {"undated lines, then a dated one", log_of({undated, undated, q1, ring}), {q1, ring}},
      {"undated lines, then a phrase", log_of({undated, ring, q1}), {ring, q1}},
      {"the first line is dated", log_of({q1, ring}), {q1, ring}},
      {"a long undated run", log_of({long_undated, q1}), {q1}},
      {"a long run dated in its third piece",
       log_of({long_dated_late, ring}),
       {long_dated_late.substr(514), ring}},
      {"a long undated run to the end", long_undated + long_undated, {}},
      {"undated lines to the end", log_of({undated, undated}), {}},
  };
  for (const auto &c : cases) {
    const std::vector<ReferenceLine> lines = reference_read(c.log);
    for (const ReaderRun &run : reader_runs()) {
      std::string fault;
      std::vector<SkipStep> steps =
          skip_steps(c.log, run, EVERY_LINE_PHRASES, &fault, 1000000, Until::DATED);
      ASSERT_FALSE(steps.empty());
      EXPECT_EQ(check_skips(lines, steps, EVERY_LINE_PHRASES, Until::DATED), "")
          << c.name << " (" << describe(run) << ")";
      std::vector<std::string> then;  // the lines given, and those a skip ended after
      for (const SkipStep &step : steps) {
        if (step.after_stopping_date)
          then.push_back(step.dated);
        if (step.has_line)
          then.push_back(step.line);
      }
      ASSERT_GE(then.size(), c.from.size()) << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(std::vector<std::string>(then.end() - c.from.size(), then.end()), c.from)
          << c.name << " (" << describe(run) << ")";
      EXPECT_EQ(fault, "") << c.name << " (" << describe(run) << ")";
    }
  }
}

// The runs whose first piece begins "PICK": a rule of the kind the pass
// gives the reader for binkd's lines.
bool picked(std::string_view first_piece) { return first_piece.substr(0, 4) == "PICK"; }

TEST(LineReader, APickedRunIsReadAsItsFirstPieceAlone) {
  // A later piece is a line like any other, dated by its colon, unless its
  // run is picked by its first piece: then none of its later pieces is
  // given by next() or taken as the skip's dated line, whatever they hold.
  const std::string q1 = log_line("quiet one");
  const std::string ring = log_line("Ring");
  const std::string dated_later = std::string(300, 'x') + "12:00 late";  // colon in piece 2
  const std::string picked_dated = "PICK" + std::string(296, 'x') + "12:00 late";
  const std::string picked_ring = "PICK:" + std::string(295, 'x') + "Ring 12:00";
  const std::string picked_three = "PICK" + std::string(600, 'y') + ":";
  const std::string picked_dates = "PICK" + std::string(253, 'x') + log_line("a", "15 Jun") +
                                   std::string(300, 'y') + log_line("b", "16 Jun");
  // Its first piece dated, so that a skip reads it.
  const std::string picked_first_dated =
      "PICK" + log_line("p", "13 Jun") + std::string(300, 'z') + log_line("c", "17 Jun");
  const std::string dated_second = std::string(257, 'y') + log_line("d", "18 Jun");
  struct {
    const char *name;
    std::string log;
  } cases[] = {
      {"a dated later piece", log_of({q1, dated_later, ring})},
      {"a picked run's dated later piece", log_of({q1, picked_dated, ring})},
      {"a picked run's phrase in a later piece", log_of({q1, picked_ring, ring})},
      {"a picked run of three pieces", log_of({ring, q1, picked_three, ring})},
      {"a picked run without a line feed", q1 + "\n" + picked_dated + std::string(300, 'z')},
      {"a picked whole line", log_of({q1, "PICK 12:00", ring})},
      {"a picked run with other dates in its later pieces", log_of({q1, picked_dates, q1, ring})},
      {"a picked run with other dates first", log_of({picked_dates, q1, ring})},
      {"a run with other dates in its later pieces",
       log_of({q1, picked_dates.substr(4), q1, ring})},
      {"a picked run read, then a run dated in its second piece",
       log_of({q1, picked_first_dated, q1, q1, q1, dated_second, q1, ring})},
  };
  for (const auto &c : cases) {
    const std::vector<ReferenceLine> lines = reference_read(c.log, picked);
    EXPECT_EQ(reader_lines(c.log, ScanEngine::SCALAR, 0, picked).size(), lines.size()) << c.name;
    for (const ReaderRun &run : reader_runs()) {
      for (unsigned every : {1, 2, 1000000}) {
        for (Until until : {Until::NOTHING, Until::DATED, Until::NEW_DATE}) {
          std::string fault;
          std::vector<SkipStep> steps =
              skip_steps(c.log, run, EVERY_LINE_PHRASES, &fault, every, until, picked);
          EXPECT_EQ(check_skips(lines, steps, EVERY_LINE_PHRASES, until), "")
              << c.name << " (" << describe(run) << ", a skip before every " << every
              << " lines, up to " << static_cast<int>(until) << ")";
          EXPECT_EQ(fault, "") << c.name << " (" << describe(run) << ")";
        }
      }
    }
  }
}

TEST(LineReader, SkipsOverBinkdLogsAgreeWithTheReadingRule) {
  // The kept logs of real binkd runs and random logs with binkd lines, at
  // every read size for the kept logs and a few for the random ones (a
  // read may end inside a binkd line's head or message): no line that may
  // hold a phrase of ANY_LINE_PHRASES is passed over.
  std::vector<std::string> logs;
  const std::string dir = std::string(QUORVEL_SOURCE_DIR) + "/tests/binkd/fixtures";
  for (const char *name : {"freq", "session-ok", "bad-password-busy", "refused-busy-timeout"}) {
    logs.push_back(file_text(dir + "/" + name + ".log"));
    ASSERT_FALSE(logs.back().empty()) << name << ": no fixture in " << dir;
  }
  const size_t kept_logs = logs.size();
  for (unsigned seed = 1; seed <= 40; seed++)
    logs.push_back(random_log(seed));
  const auto read_size_for_random_logs = [](size_t max_read) {
    return max_read == 0 || max_read == 1 || max_read == 2 || max_read == 65;
  };
  for (size_t k = 0; k < logs.size(); k++) {
    const std::vector<ReferenceLine> lines = reference_read(logs[k], is_binkd_line);
    for (const ReaderRun &run : reader_runs()) {
      if (k >= kept_logs && !read_size_for_random_logs(run.max_read))
        continue;
      for (unsigned every : {1, 2}) {
        std::string fault;
        std::vector<SkipStep> steps = skip_steps(logs[k], run, ANY_LINE_PHRASES, &fault, every,
                                                 Until::NOTHING, is_binkd_line);
        ASSERT_EQ(check_skips(lines, steps, ANY_LINE_PHRASES), "")
            << "log " << k << " (" << describe(run) << ", a skip before every " << every
            << " lines)";
        ASSERT_EQ(fault, "") << "log " << k << " (" << describe(run) << ")";
      }
    }
  }
}

TEST(LineReader, SkipPassesOverNothingForPhrasesBeyondTheEveryLineSet) {
  const std::string log = log_of({log_line("quiet"), log_line("No Carrier"), log_line("Ring")});
  for (const ReaderRun &run : reader_runs()) {
    std::string fault;
    std::vector<SkipStep> steps = skip_steps(log, run, AFTER_CONNECT_PHRASES, &fault);
    ASSERT_EQ(steps.size(), 4u) << describe(run);
    EXPECT_EQ(steps[0].dated, "") << describe(run);
    EXPECT_EQ(steps[0].line, log_line("quiet")) << describe(run);
  }
}

TEST(LineReader, SkipsAgreeWithTheReadingRule) {
  // Logs where the reader cannot always tell what it would pass over (long
  // runs, zero bytes, CRs, unterminated ends): a skip may leave lines to
  // next(), but never pass over one with a phrase or give a wrong date.
  std::vector<std::string> logs;
  for (const ReadCase &c : read_cases())
    logs.push_back(c.raw);
  for (unsigned seed = 1; seed <= 150; seed++)
    logs.push_back(random_log(seed));
  logs.push_back(log_with_tail_at(reader_block_size() - 100, boundary_tail()));
  logs.push_back(log_with_tail_at(reader_block_size() - 3, boundary_tail()));
  // A zero byte that cuts the colon off a quiet line, alone and among others.
  const std::string cut = std::string("+ cut") + '\0' + " 10:00:00 quiet";
  logs.push_back(log_of({log_line("quiet"), cut, log_line("Ring")}));
  logs.push_back(log_of({cut, log_line("quiet"), cut, cut, log_line("Ring"), cut}));
  for (size_t k = 0; k < logs.size(); k++) {
    const std::vector<ReferenceLine> lines = reference_read(logs[k]);
    for (const ReaderRun &run : reader_runs()) {
      if (k % 4 != 0 && run.max_read != 0 && run.max_read != 1 && run.max_read != 64)
        continue;
      for (unsigned every : {1, 2}) {
        for (Until until : {Until::NOTHING, Until::DATED, Until::NEW_DATE}) {
          std::string fault;
          std::vector<SkipStep> steps =
              skip_steps(logs[k], run, EVERY_LINE_PHRASES, &fault, every, until);
          ASSERT_EQ(check_skips(lines, steps, EVERY_LINE_PHRASES, until), "")
              << "log " << k << " (" << describe(run) << ", a skip before every " << every
              << " lines, up to " << static_cast<int>(until) << ")";
          ASSERT_EQ(fault, "") << "log " << k << " (" << describe(run) << ")";
        }
      }
    }
  }
}

// n copies of line, each ended by end.
std::string lines_of(const std::string &line, size_t n, const char *end = "\n") {
  std::string log;
  for (size_t i = 0; i < n; i++)
    log += line + end;
  return log;
}

// A line's date as the skip compares it, by fixed-size loads where both
// are whole, against date_of(): the same answer for lines too short for a
// whole date and for held dates shorter than one.
TEST(LineDate, HasDateAgreesWithItsColumns) {
  // Each line is a view that may stop short of the bytes behind it, as a
  // line of the reader's buffer does.
  const std::string_view whole = "+ 14 Jun 10:00:00 quiet";
  struct {
    const char *name;
    std::string_view line;
    std::string_view date;
    bool same;
  } cases[] = {
      {"a whole date on a long line", whole, "14 Jun", true},
      {"a line of exactly eight characters", whole.substr(0, 8), "14 Jun", true},
      {"whole dates that differ in their last character", whole, "14 Jul", false},
      {"whole dates that differ in their first character", whole, "24 Jun", false},
      {"a line one short of a whole date, the rest of it behind", whole.substr(0, 7), "14 Jun",
       false},
      {"a line one short of a whole date, held as short", whole.substr(0, 7), "14 Ju", true},
      {"a short held date on a long line", whole, "14 Ju", false},
      {"a line of two characters and the empty date", whole.substr(0, 2), "", true},
      {"a line of two characters and a whole date", whole.substr(0, 2), "14 Jun", false},
      {"a zero byte in the columns", std::string_view("+ 14\0Jun 10:00", 14),
       std::string_view("14\0Jun", 6), true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(has_date(c.line, c.date), c.same) << c.name;
    EXPECT_EQ(date_of(c.line) == c.date, c.same) << c.name << " (by date_of)";
  }
}

// The skip's tests of a line's columns against the date held, by words,
// against the same tests byte by byte: columns 2-7 of a line of eight
// bytes or more hold a whole date, and a whole date holds no line feed,
// CR or zero byte.
TEST(LineDate, ColumnsAndWholeDatesAgreeWithTheirBytes) {
  const std::string_view line = "+ 14 Jun 10:00:00 quiet";
  const std::string dates[] = {
      "14 Jun",  "14 Jul",  "24 Jun",           "14 Ju",  "",       std::string("14\0Jun", 6),
      "14 Ju\r", "\n4 Jun", "\xff\xfe\x80 Jun", "+ 14 J", "0:00:0", ":00:00"};
  for (const std::string &date : dates) {
    const bool whole = date.size() == DATE_LEN;
    EXPECT_EQ(is_whole_date_of_one_line(date),
              whole && date.find_first_of(std::string("\n\r\0", 3)) == std::string::npos)
        << date;
    for (size_t at = 0; at + 8 <= line.size(); at++)
      EXPECT_EQ(DateColumns(date).hold_date(line.data() + at),
                whole && line.substr(at + DATE_COLUMN, DATE_LEN) == date)
          << date << " at " << at;
  }
}

// A run of the pieces given, each but the last cut or filled with dots to
// LONGEST_LINE characters, with dropped as the character after each.
std::string run_of_pieces(std::initializer_list<std::string> pieces, char dropped = '.') {
  std::string run;
  for (const std::string &piece : pieces) {
    if (!run.empty())
      run += dropped;
    run += piece;
    if (&piece != pieces.end() - 1)
      run.resize(run.size() - piece.size() + LONGEST_LINE, '.');
  }
  return run;
}

TEST(LineReader, SkipsStopAtEveryNewDate) {
  // As with the day table: a skip passes over the quiet lines of the date
  // held in bulk, and stops at each dated line of another date, wherever in
  // the stretch it is and however the lines around it are made. Long
  // stretches cross the pieces the skip judges at once.
  const std::string held = log_line("quiet", "14 Jun");
  const std::string other = log_line("quiet", "15 Jun");
  const std::string ring = log_line("Ring");
  const std::string undated_held = "14 Jun no colon here";
  const std::string cr_dated = std::string("x 1:345\rZ quiet");  // its date ends in a CR
  const std::string long_dated_late = std::string(257, 'y') + other;
  // A phrase line of the held date, then a short line of another date that
  // ends in the same 64-byte word of the marks, at each place in the word:
  // the skip judges no line past the phrase it stops at.
  std::string other_after_phrase;
  for (size_t pad = 0; pad < 64; pad++)
    other_after_phrase += lines_of(held, 2) + std::string(pad, 'x') + "\n" + ring + "\n" +
                          "+ 15 Jun :\n" + lines_of(other, 2);
  // An EMSI line's list of addresses: its later pieces are dated, their
  // columns 2-7 junk.
  std::string akas = log_line("AKA:", "14 Jun");
  for (int n = 1; akas.size() < 1100; n++)
    akas += " " + std::to_string(n * 7 % 90) + ":" + std::to_string(n * 37 % 500) + "/" +
            std::to_string(n * 11 % 300) + ".2@othernet";
  const std::string piece_held = run_of_pieces({held, held, held, held});
  // Many changes of date in one stretch.
  std::string changes;
  for (size_t i = 0; i < 140; i++)
    changes += (i % 3 == 0 ? other : held) + "\n";
  struct {
    const char *name;
    std::string log;
  } cases[] = {
      {"a new date in the middle of a stretch",
       lines_of(held, 40) + other + "\n" + lines_of(held, 40) + ring + "\n"},
      {"the date changes and changes back",
       lines_of(held, 30) + lines_of(other, 3) + lines_of(held, 30) + ring + "\n"},
      {"a new date at the stretch's first line",
       ring + "\n" + other + "\n" + lines_of(held, 40) + ring + "\n"},
      {"a new date at the stretch's second line",
       ring + "\n" + held + "\n" + other + "\n" + lines_of(held, 40) + ring + "\n"},
      {"a new date at the stretch's last line", lines_of(held, 40) + other + "\n" + ring + "\n"},
      {"a dated line of one character, then the held date at column 0",
       lines_of(held, 40) + ":\n" + undated_held + "\n" + lines_of(held, 20) + ring + "\n"},
      {"a dated line of five characters", lines_of(held, 40) + "ab:cd\n" + lines_of(held, 20)},
      {"empty lines and lines of one character",
       lines_of(held, 20) + "\n\nx\n" + lines_of(held, 20) + ":\n" + ring + "\n"},
      {"CR LF line ends",
       lines_of(held, 40, "\r\n") + other + "\r\n" + lines_of(held, 40, "\r\n") + ring + "\r\n"},
      {"a CR LF line of two characters before the held date",
       lines_of(held, 40, "\r\n") + ":\r\n" + undated_held + "\r\n" + lines_of(held, 20, "\r\n")},
      {"a zero byte in columns 2-7 of an undated line",
       lines_of(held, 40) + std::string("+ 14\0Jun 10:00:00 quiet\n", 24) + lines_of(held, 20) +
           ring + "\n"},
      {"a zero byte in columns 2-7 after a colon",
       lines_of(held, 40) + std::string("+ 1:\0Jun 10:00:00 quiet\n", 24) + lines_of(held, 20) +
           ring + "\n"},
      {"a colon and a zero byte before the held date in columns 2-7",
       lines_of(held, 40) + std::string(":\0", 2) + held.substr(2) + "\n" + lines_of(held, 20) +
           ring + "\n"},
      {"a run longer than a line",
       lines_of(held, 40) + std::string(300, 'y') + "\n" + lines_of(held, 20) + ring + "\n"},
      {"a new date in a later piece of a long run",
       lines_of(held, 40) + long_dated_late + "\n" + lines_of(held, 20) + ring + "\n"},
      {"a line of 256 characters",
       lines_of(held, 20) + chain_of_length(256) + "\n" + lines_of(held, 20) + other + "\n"},
      {"a new date as the last line of the log, with no line feed", lines_of(held, 60) + other},
      {"a new date on the line after a phrase line, in its word of marks", other_after_phrase},
      {"a new date as the last line of a block",
       log_with_tail_at(reader_block_size() - other.size() - 1, other + "\n" + ring + "\n")},
      {"a new date across the end of a block",
       log_with_tail_at(reader_block_size() - 10, other + "\n" + lines_of(held, 20))},
      {"every piece of a long run of the date held",
       lines_of(held, 20) + lines_of(piece_held, 3) + lines_of(held, 20) + ring + "\n"},
      {"later pieces of junk dates, as an EMSI line's", lines_of(held, 20) + lines_of(akas, 3) +
                                                            lines_of(held, 20) + other + "\n" +
                                                            lines_of(akas, 2) + ring + "\n"},
      {"a piece of the date held after pieces of junk dates",
       lines_of(held, 20) + run_of_pieces({held, "ab:cdefgh", "x:" + held, held, "zz"}) + "\n" +
           lines_of(held, 20) + ring + "\n"},
      {"a new date in the last piece only",
       lines_of(held, 20) + run_of_pieces({held, held, other}) + "\n" + lines_of(other, 20)},
      {"a new date in a piece after an undated one",
       lines_of(held, 20) + run_of_pieces({held, "undated", other, "undated"}) + "\n" +
           lines_of(held, 20)},
      {"a colon as the character dropped after a piece",
       lines_of(held, 20) + run_of_pieces({held, "undated"}, ':') + "\n" +
           run_of_pieces({"x", "y", "z"}, ':') + "\n" + lines_of(held, 20) + ring + "\n"},
      {"a colon dropped after the last piece of a stretch",
       lines_of(held, 20) + run_of_pieces({"undated", "undated"}, ':') + "\n" + ring + "\n"},
      {"a CR dropped after a piece, before its line feed",
       lines_of(held, 20, "\r\n") + run_of_pieces({other, ""}) + "\r\n" +
           lines_of(held, 20, "\r\n") + run_of_pieces({held, ""}) + "\r\n" +
           lines_of(other, 20, "\r\n")},
      {"a CR dropped after a piece, within its run",
       lines_of(held, 20) + run_of_pieces({held, other, held}, '\r') + "\n" + lines_of(held, 20)},
      {"a CR after a piece's date, and the piece of that date",
       lines_of(cr_dated, 20) + run_of_pieces({cr_dated, cr_dated, "y 1:345\r"}) + "\r\n" +
           lines_of(cr_dated, 20) + ring + "\n"},
      {"a run of one character more than a line: its later piece empty",
       lines_of(held, 20) + run_of_pieces({held, ""}, 'x') + "\n" + lines_of(held, 20) + ring +
           "\n"},
      {"a zero byte in a later piece's columns",
       lines_of(held, 20) + run_of_pieces({held, std::string("+ 14\0Jun 10:00", 15), held}) + "\n" +
           lines_of(held, 20) + ring + "\n"},
      {"a zero byte that cuts off a later piece's colon",
       lines_of(held, 20) + run_of_pieces({held, std::string("+ 15\0Jun 10:00", 15), held}) + "\n" +
           lines_of(held, 20) + ring + "\n"},
      {"a zero byte before a later piece's held date",
       lines_of(held, 20) + run_of_pieces({held, std::string(":\0", 2) + held.substr(2), held}) +
           "\n" + lines_of(held, 20) + ring + "\n"},
      {"many new dates in one stretch", changes + ring + "\n" + changes},
      {"many new dates in the later pieces of long runs",
       lines_of(held, 20) + lines_of(akas, 64) + ring + "\n"},
      {"long runs across the end of a block",
       log_with_tail_at(reader_block_size() - 300, lines_of(akas, 4) + lines_of(piece_held, 4)) +
           ring + "\n"},
      {"a held date that ends in a CR, and a line of that date but for its CR LF end",
       lines_of(held, 3) + lines_of(cr_dated, 30) + "y 1:345\r\n" + lines_of(cr_dated, 30) + ring +
           "\n"},
  };
  for (const auto &c : cases) {
    const std::vector<ReferenceLine> lines = reference_read(c.log);
    for (const ReaderRun &run : reader_runs()) {
      for (unsigned every : {1, 2}) {
        std::string fault;
        std::vector<SkipStep> steps =
            skip_steps(c.log, run, EVERY_LINE_PHRASES, &fault, every, Until::NEW_DATE);
        EXPECT_EQ(check_skips(lines, steps, EVERY_LINE_PHRASES, Until::NEW_DATE), "")
            << c.name << " (" << describe(run) << ", a skip before every " << every << " lines)";
        EXPECT_EQ(fault, "") << c.name << " (" << describe(run) << ")";
      }
    }
  }
}

TEST(LineReader, SkipsAfterAReadError) {
  const std::string log =
      log_of({log_line("quiet one"), log_line("quiet two"), "undated", log_line("Ring")});
  for (size_t fail_at : {size_t{0}, size_t{10}, size_t{30}, log.size() - 5, log.size()}) {
    const std::vector<ReferenceLine> lines = reference_read(log.substr(0, fail_at));
    for (const ReaderRun &run : reader_runs(fail_at)) {
      std::string fault;
      std::vector<SkipStep> steps = skip_steps(log, run, EVERY_LINE_PHRASES, &fault);
      EXPECT_EQ(check_skips(lines, steps, EVERY_LINE_PHRASES), "") << describe(run);
      EXPECT_EQ(fault, "") << describe(run);
    }
  }
}

struct DateCase {
  const char *name;
  std::string log;
  const char *first;
  const char *last;
};

TEST(LineReader, Dates) {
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
      {"the last dated line of a long quiet stretch",
       log_of({log_line("a", "13 Jun"), log_line("b", "14 Jun"), log_line("c", "15 Jun"),
               "no colon", "nor here"}),
       "13 Jun", "15 Jun"},
      {"a dated line in a run of more than 256",
       log_of({log_line("a", "13 Jun"), std::string(257, 'y') + "+ 17 Jun 10:00:00 x"}), "13 Jun",
       "17 Jun"},
      {"the last colon behind a zero byte, one before it",
       log_of({log_line("a", "13 Jun"), "+ 14 Jun 10:00" + std::string(1, '\0') + ":"}), "13 Jun",
       "14 Jun"},
      {"a CR LF dated line", log_line("a", "13 Jun") + "\r\n" + "ab:\r\n", "13 Jun", ":"},
  };
  for (const DateCase &c : cases) {
    const std::string expected = "\nPlease wait...\n" +
                                 totals_block(c.first, c.last, 0, 0, 0, 0, 0, 0, 0) +
                                 "\n\nAddress          Calls (%) [Total mailer connections: 0]";
    EXPECT_EQ(reference_report_of(c.log), expected) << c.name << " (the reference reader)";
    for (const PassPath &path : every_pass_path())
      for (size_t size : {0, 1, 7, 64})
        EXPECT_EQ(report_of(c.log, size, path), expected)
            << c.name << " (" << path.name << ", reads of " << size << ")";
  }
}

TEST(LineReader, ZeroByteEndsTheLineForEveryStep) {
  // "Dialing" and "@" behind the zero byte are not seen: the call stays
  // incoming, nothing is tallied, and the session line stops at the zero.
  std::string id = log_line(std::string("Node One\0 Dialing (1:1/1@fidonet)", 33));
  for (const PassPath &path : every_pass_path())
    EXPECT_EQ(report_of(log_of({log_line("Ring"), log_line("Connect 2400"), id}), 0, path),
              "\nPlease wait...\n"
              "\nConnection from Node One at 2400" +
                  totals_block("14 Jun", "14 Jun", 1, 0, 0, 0, 0, 0, 0) +
                  "\n\nAddress          Calls (%) [Total mailer connections: 1]")
        << path.name;
}

TEST(LineReader, TagIsNormalisedWhateverTheProgram) {
  // "Intro" under another program's tag passes over like "BINK Intro".
  std::string log = log_of({log_line("Ring", "14 Jun", "EMSI"), log_line("Connect 2400"),
                            log_line("Intro stuff", "14 Jun", "XYZW"),
                            log_line("Sysop (2:5020/1@fidonet)", "14 Jun", "MAIL")});
  for (const PassPath &path : every_pass_path())
    EXPECT_EQ(report_of(log, 0, path),
              "\nPlease wait...\n"
              "\nConnection from Sysop (2:5020/1@fidonet) at 2400" +
                  totals_block("14 Jun", "14 Jun", 1, 0, 0, 0, 0, 0, 0) +
                  "\n\nAddress          Calls (%) [Total mailer connections: 1]"
                  "\n2:5020/1        -    1 (100.0%)")
        << path.name;
}

TEST(LineReader, BlockReaderAgreesWithCharacterReader) {
  const size_t read_sizes[] = {0, 1, 5, 64, 257, 1000};
  for (unsigned seed = 1; seed <= 300; seed++) {
    std::string log = random_log(seed);
    std::string expected = reference_report_of(log);
    for (const PassPath &path : every_pass_path())
      for (size_t size : read_sizes)
        ASSERT_EQ(report_of(log, size, path), expected)
            << "seed " << seed << " (" << path.name << ", reads of " << size << ")";
  }
}

}  // namespace
