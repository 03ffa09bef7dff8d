#include "phrase_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testing/plain_phrases.h"
#include "testing/test_logs.h"

namespace {

const PhraseSet ALL_PHRASES = (PhraseSet{1} << PH_COUNT) - 1;

std::string text(Phrase p) { return std::string(PHRASE_TEXTS[p]); }

// The sets the program looks for, every phrase at once, and each phrase
// alone.
std::vector<PhraseSet> wanted_sets() {
  std::vector<PhraseSet> sets = {EVERY_LINE_PHRASES, AFTER_CONNECT_PHRASES, ALL_PHRASES,
                                 phrase_bit(PH_RECEIVED) | phrase_bit(PH_SPAWNING_BBS),
                                 END_OF_CALL_PHRASES | PASS_OVER_PHRASES};
  for (int p = 0; p < PH_COUNT; p++)
    sets.push_back(phrase_bit(static_cast<Phrase>(p)));
  return sets;
}

// The plain answer of phrases_at.
PhraseSet phrases_at_plain(std::string_view s, size_t at, PhraseSet wanted) {
  PhraseSet found = 0;
  for (int p = 0; p < PH_COUNT; p++)
    if (s.substr(at).substr(0, PHRASE_TEXTS[p].size()) == PHRASE_TEXTS[p])
      found |= phrase_bit(static_cast<Phrase>(p));
  return found & wanted;
}

// A text in memory of its own, exactly as long as the scanner may read:
// the text, then what the memory holds behind it (behind, then filler up to
// SCAN_PADDING bytes). A read past the padding is a fault the address
// sanitizer reports.
class Placed {
 public:
  explicit Placed(const std::string &text, const std::string &behind = "", char filler = 'x')
      : size_(text.size()), bytes_(new char[text.size() + SCAN_PADDING]) {
    std::string all = text + behind.substr(0, SCAN_PADDING);
    all.resize(text.size() + SCAN_PADDING, filler);
    all.copy(bytes_.get(), all.size());
  }
  std::string_view view() const { return std::string_view(bytes_.get(), size_); }

 private:
  size_t size_;
  std::unique_ptr<char[]> bytes_;
};

struct TextCase {
  std::string name;
  std::string text;
};

// Texts that hold phrases, near-misses of them and the byte pairs they
// start with: each phrase alone, cut short, with a byte changed at every
// place, in lower case, overlapping itself, and among log lines.
std::vector<TextCase> text_cases() {
  std::vector<TextCase> cases = {
      {"empty", ""},
      {"one byte", "R"},
      {"Received: with its space holds both phrases", "Received: 1/2"},
      {"Received: without its space", "Received:1/2"},
      {"Received without a colon", "Received 1/2"},
      {"Connect without its space", "Connect"},
      {"Connect with a TAB", "Connect\t2400"},
      {"Connection is no Connect", "Connection attempt aborted"},
      {"lower case", "ring dialing connect no carrier bink begin file request"},
      {"Sent: after a letter", "xSent: 1"},
      {"Sent without its colon", "xSent"},
      {"BINK phrases", "BINK begin BINK Intro BINK Script"},
      {"BINK Script cut short", "BINK Scrip"},
      {"BINK without its space", "BINKbegin"},
      {"BINK with two spaces", "BINK  begin"},
      {"BINK and another word", "BINK Bogus BINK b BINK I BINK S"},
      {"BINK phrases back to back", "BINK beginBINK IntroBINK Script"},
      {"overlapping Ring", "RRiRinRingRing"},
      {"overlapping CRC", "CRCRC"},
      {"Dialing twice", "DialingDialing"},
      {"Received twice", "ReceivedReceived: "},
      {"File Requests", "File Requests"},
      {"bytes 0x80 and above", "\xFF\xFFRing\x80\xC0 Connect \xFF"},
      {"a zero byte before a phrase", std::string("\0Ring", 5)},
      {"a zero byte inside a phrase", std::string("Ri\0ng", 5)},
      {"line feeds and colons", "\nRing\n:Dialing:\r\nConnect \n"},
      {"a log line", log_line("Connect 14400/ARQ/V42BIS")},
      {"a transfer summary", log_line("Received: 2/41250 Sent: 1/10240")},
      {"an identification line", log_line("Node Forty-Two (1:105/42@fidonet)")},
      {"binkd messages that count nothing",
       "] Remote supports MB] sent: x] sending x] session closed] connected] receiving x"},
      {"binkd messages that count, back to back", "] done (] call to ] connection to ] rcvd: "},
      {"binkd's pair before a space, a line feed and its own pair", "]  done (] \n] ] addr: "},
  };
  std::string all;
  for (int p = 0; p < PH_COUNT; p++) {
    const std::string t = text(static_cast<Phrase>(p));
    all += t;
    cases.push_back({"phrase \"" + t + "\"", t});
    cases.push_back({"phrase \"" + t + "\" without its last byte", t.substr(0, t.size() - 1)});
    cases.push_back({"phrase \"" + t + "\" without its first byte", t.substr(1)});
    for (size_t k = 0; k < t.size(); k++) {
      std::string changed = t;
      changed[k] = changed[k] == '#' ? '%' : '#';
      cases.push_back(
          {"phrase \"" + t + "\" with byte " + std::to_string(k) + " changed", changed});
    }
  }
  cases.push_back({"every phrase back to back", all});
  return cases;
}

// Filler before a text, so that its phrases start at every place of a 32-
// and a 64-byte stretch: bytes that start no phrase, or the first bytes of
// phrases that never complete.
std::string filler(size_t n, int kind) {
  const std::string near = "RiCoDiFiReSpBINK NoKeLoCRMoSeTiToEnSe";
  std::string s;
  for (size_t i = 0; i < n; i++)
    s += kind == 0 ? 'x' : near[i % near.size()];
  return s;
}

TEST(PhraseScan, EveryEngineAgreesWithThePlainRule) {
  const std::vector<PhraseSet> sets = wanted_sets();
  for (ScanEngine engine : scan_engines()) {
    PhraseScanner scanner(engine);
    for (const TextCase &c : text_cases()) {
      for (int kind = 0; kind < 2; kind++) {
        for (size_t before = 0; before <= 130; before += before < 66 ? 1 : 31) {
          const std::string s = filler(before, kind) + c.text;
          // Behind the text, the text again: a phrase cut off by the end
          // is completed there, and must not be found.
          Placed placed(s, c.text);
          std::string_view view = placed.view();
          for (PhraseSet wanted : sets) {
            ASSERT_EQ(scanner.phrases_in(view, wanted), phrases_in_plain(s, wanted))
                << c.name << ", " << before << " bytes before it (filler " << kind << "), "
                << name_of(engine) << ", wanted " << wanted;
          }
        }
      }
    }
  }
}

TEST(PhraseScan, PhrasesCutOffByTheEndOfTheText) {
  // Every text cut at every place, its own continuation in memory behind
  // the cut: what stands behind the text does not change the answer.
  const PhraseSet sets[] = {EVERY_LINE_PHRASES, AFTER_CONNECT_PHRASES, ALL_PHRASES};
  for (ScanEngine engine : scan_engines()) {
    PhraseScanner scanner(engine);
    for (const TextCase &c : text_cases()) {
      for (size_t before : {0, 29, 62}) {
        const std::string s = filler(before, 1) + c.text;
        for (size_t cut = before; cut <= s.size(); cut++) {
          Placed placed(s.substr(0, cut), s.substr(cut), '\0');
          for (PhraseSet wanted : sets)
            ASSERT_EQ(scanner.phrases_in(placed.view(), wanted),
                      phrases_in_plain(s.substr(0, cut), wanted))
                << c.name << ", " << before << " bytes before it, cut at " << cut << ", "
                << name_of(engine) << ", wanted " << wanted;
        }
      }
    }
  }
}

TEST(PhraseScan, PhrasesAtEveryPlace) {
  const PhraseSet sets[] = {EVERY_LINE_PHRASES, ALL_PHRASES, phrase_bit(PH_BINK_SCRIPT)};
  for (ScanEngine engine : scan_engines()) {
    PhraseScanner scanner(engine);
    for (const TextCase &c : text_cases()) {
      const std::string s = filler(33, 1) + c.text;
      Placed placed(s, c.text);
      for (size_t at = 0; at < s.size(); at++)
        for (PhraseSet wanted : sets)
          ASSERT_EQ(scanner.phrases_at(placed.view(), at, wanted), phrases_at_plain(s, at, wanted))
              << c.name << ", at " << at << ", " << name_of(engine) << ", wanted " << wanted;
    }
  }
}

// Random text built from phrases, pieces of them and filler, so that phrases
// start at every offset, across every 32-byte boundary, and cut off at the end.
std::string random_text(std::mt19937 &rng) {
  std::string s;
  size_t n = rng() % 12;
  for (size_t i = 0; i < n; i++) {
    std::string ph = text(static_cast<Phrase>(rng() % PH_COUNT));
    switch (rng() % 4) {
      case 0: s += ph; break;
      case 1: s += ph.substr(0, rng() % ph.size()); break;
      case 2: s += std::string(rng() % 40, static_cast<char>(" RCDFSBeio"[rng() % 10])); break;
      default: s += ph.substr(rng() % ph.size()); break;
    }
  }
  return s;
}

TEST(PhraseScan, AgreesWithThePlainRuleOnRandomTexts) {
  const PhraseSet sets[] = {EVERY_LINE_PHRASES, AFTER_CONNECT_PHRASES, phrase_bit(PH_SENT),
                            phrase_bit(PH_RECEIVED) | phrase_bit(PH_SPAWNING_BBS)};
  std::vector<PhraseScanner> scanners;
  for (ScanEngine engine : scan_engines())
    scanners.emplace_back(engine);
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; round++) {
    std::string s = random_text(rng);
    Placed placed(s, random_text(rng));
    for (PhraseSet wanted : sets) {
      PhraseSet expected = phrases_in_plain(s, wanted);
      for (const PhraseScanner &scanner : scanners) {
        ASSERT_EQ(scanner.phrases_in(placed.view(), wanted), expected)
            << "text \"" << s << "\", " << name_of(scanner.engine());
      }
    }
  }
}

TEST(PhraseScan, EveryLinePhrasesInALongText) {
  // Phrases at the edges of the 64-byte words of marks and of the stretches
  // a text is marked in, with more of a phrase in memory behind the text.
  const PhraseSet RING = phrase_bit(PH_RING), FREQ = phrase_bit(PH_FILE_REQUEST);
  struct {
    const char *name;
    std::string block;
    PhraseSet want;
  } cases[] = {
      {"none", std::string(100, 'x') + "Connec" + std::string(50, 'y'), 0},
      {"at the start", "Ring" + std::string(80, 'x'), RING},
      {"after 40 bytes", std::string(40, 'x') + "Spawning BBS", phrase_bit(PH_SPAWNING_BBS)},
      {"two of them", std::string(70, 'x') + "Dialing Connect ",
       phrase_bit(PH_DIALING) | phrase_bit(PH_CONNECT)},
      {"cut off by the end", std::string(90, 'x') + "File Requ", 0},
      {"only its first byte at the end", std::string(33, 'x') + "R", 0},
      {"not a phrase start at the end", std::string(33, 'x') + "x", 0},
      {"Received: not Received",
       std::string(64, 'x') + "Received " + "Received:", phrase_bit(PH_RECEIVED)},
      {"at the last place of a 64-byte word", std::string(63, 'x') + "Ring", RING},
      {"across two 64-byte words", std::string(126, 'x') + "File Request", FREQ},
      {"a phrase of another set besides", std::string(31, 'x') + "No Carrier Ring", RING},
      {"its pair across two stretches", std::string(255, 'x') + "Ring", RING},
      {"across two stretches", std::string(250, 'x') + "File Request" + std::string(9, 'y'), FREQ},
      {"at the start of the second stretch", std::string(256, 'x') + "Ring", RING},
      {"cut off by the end of the second stretch", std::string(300, 'x') + "File Requ", 0},
      {"in the fourth stretch", std::string(800, 'x') + "Ring" + std::string(90, 'y'), RING},
  };
  for (ScanEngine engine : scan_engines()) {
    PhraseScanner scanner(engine);
    for (const auto &c : cases) {
      Placed placed(c.block, "ing Connect Request");
      EXPECT_EQ(scanner.phrases_in(placed.view(), EVERY_LINE_PHRASES), c.want)
          << c.name << ", " << name_of(engine);
    }
  }
}

TEST(PhraseScan, EnginesMadeAsAsked) {
  EXPECT_EQ(PhraseScanner(ScanEngine::SCALAR).engine(), ScanEngine::SCALAR);
  for (ScanEngine engine : scan_engines())
    EXPECT_EQ(PhraseScanner(engine).engine(), engine) << name_of(engine);
}

// The marks of a text as mark() writes them, in arrays of exactly the room
// it may use.
struct TextMarks {
  explicit TextMarks(size_t bytes)
      : words((bytes + 63) / 64),
        line_feeds(new uint64_t[words + 1]),
        colons(new uint64_t[words + 1]),
        every_line(new uint64_t[words + 1]),
        phrases(new uint64_t[words + 1]) {
    // One more word in each array, which mark() must leave as it is.
    for (uint64_t *a : {line_feeds.get(), colons.get(), every_line.get(), phrases.get()})
      for (size_t w = 0; w <= words; w++)
        a[w] = CANARY;
  }
  PhraseScanner::Marks marks() const {
    return {line_feeds.get(), colons.get(), every_line.get(), phrases.get()};
  }
  static bool bit(const std::unique_ptr<uint64_t[]> &a, size_t i) {
    return (a[i / 64] >> (i % 64) & 1) != 0;
  }
  static constexpr uint64_t CANARY = 0x5A5A5A5A5A5A5A5Aull;
  size_t words;
  std::unique_ptr<uint64_t[]> line_feeds, colons, every_line, phrases;
};

// Texts for the marks: the table's texts one after another on lines,
// random texts with line feeds and colons, and a stretch of each length
// around the 64-byte words.
std::vector<TextCase> marked_texts() {
  std::vector<TextCase> texts;
  std::string lines;
  for (const TextCase &c : text_cases()) {
    lines += c.text + (lines.size() % 3 == 0 ? ":\n" : "\n");
    if (texts.size() < 12 || lines.size() > 700) {
      texts.push_back({"table lines up to " + c.name, lines});
      if (lines.size() > 700)
        lines.clear();
    }
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 200; i++) {
    std::string s;
    while (s.size() < static_cast<size_t>(i) * 3)
      s += random_text(rng) + (rng() % 2 ? "\n" : ":");
    texts.push_back({"random text " + std::to_string(i), s});
  }
  for (size_t n : {0, 1, 31, 32, 63, 64, 65, 127, 128, 129}) {
    std::string s = filler(n + 3, 2);
    s[n] = '\0';
    texts.push_back({"a zero byte at " + std::to_string(n), s});
  }
  for (size_t n : {63, 64, 65, 127, 128, 129}) {
    std::string s = filler(n - 4, 1) + "Ring";
    texts.push_back({"Ring ending a text of " + std::to_string(n), s});
    texts.push_back({"Ring starting at byte " + std::to_string(n), filler(n, 0) + "Ring:\n"});
  }
  return texts;
}

TEST(PhraseScan, MarksAgreeWithTheTextAndBetweenEngines) {
  std::vector<PhraseScanner> scanners;
  for (ScanEngine engine : scan_engines())
    scanners.emplace_back(engine);
  for (const TextCase &c : marked_texts()) {
    const std::string &s = c.text;
    // Zero bytes behind the text, which are not the text's.
    Placed placed(s, "ing" + std::string(SCAN_PADDING, '\0'));
    std::vector<TextMarks> marks;
    for (const PhraseScanner &scanner : scanners) {
      marks.emplace_back(s.size());
      bool zero = scanner.mark(placed.view(), marks.back().marks());
      const TextMarks &m = marks.back();
      const char *engine = name_of(scanner.engine());
      ASSERT_EQ(zero, s.find('\0') != std::string::npos) << c.name << ", " << engine;
      for (const auto *a : {&m.line_feeds, &m.colons, &m.every_line, &m.phrases})
        ASSERT_EQ((*a)[m.words], TextMarks::CANARY) << c.name << ", " << engine;
      for (size_t i = 0; i < s.size(); i++) {
        ASSERT_EQ(TextMarks::bit(m.line_feeds, i), s[i] == '\n')
            << c.name << ", byte " << i << ", " << engine;
        ASSERT_EQ(TextMarks::bit(m.colons, i), s[i] == ':')
            << c.name << ", byte " << i << ", " << engine;
        // Every place a phrase starts is marked; others may be.
        PhraseSet here = phrases_at_plain(s, i, ALL_PHRASES);
        if ((here & EVERY_LINE_PHRASES) != 0) {
          ASSERT_TRUE(TextMarks::bit(m.every_line, i))
              << c.name << ", byte " << i << ", " << engine;
        }
        if (here != 0) {
          ASSERT_TRUE(TextMarks::bit(m.phrases, i)) << c.name << ", byte " << i << ", " << engine;
        }
        if (TextMarks::bit(m.every_line, i)) {
          ASSERT_TRUE(TextMarks::bit(m.phrases, i)) << c.name << ", byte " << i << ", " << engine;
        }
      }
    }
    // The engines mark the same line feeds and colons; the scalar engine
    // marks exactly the byte pairs that start phrases, so the vector
    // engine, which may mark more, marks every place the scalar one does.
    for (size_t e = 1; e < marks.size(); e++) {
      for (size_t i = 0; i < s.size(); i++) {
        ASSERT_EQ(TextMarks::bit(marks[e].line_feeds, i), TextMarks::bit(marks[0].line_feeds, i))
            << c.name << ", byte " << i;
        ASSERT_EQ(TextMarks::bit(marks[e].colons, i), TextMarks::bit(marks[0].colons, i))
            << c.name << ", byte " << i;
        if (TextMarks::bit(marks[0].every_line, i)) {
          ASSERT_TRUE(TextMarks::bit(marks[e].every_line, i)) << c.name << ", byte " << i;
        }
        if (TextMarks::bit(marks[0].phrases, i)) {
          ASSERT_TRUE(TextMarks::bit(marks[e].phrases, i)) << c.name << ", byte " << i;
        }
      }
    }
  }
}

TEST(PhraseScan, PhrasesOfAMarkedTextAgreeWithThePlainRule) {
  // The lines of a marked stretch and windows of it that start and end
  // anywhere, cutting phrases: only the places the marks give are looked
  // at, and a phrase that runs past the window's end is not there.
  const PhraseSet sets[] = {EVERY_LINE_PHRASES, AFTER_CONNECT_PHRASES, ALL_PHRASES,
                            phrase_bit(PH_CONNECT)};
  std::mt19937 rng(5);
  for (ScanEngine engine : scan_engines()) {
    PhraseScanner scanner(engine);
    for (const TextCase &c : marked_texts()) {
      const std::string &s = c.text;
      Placed placed(s, "ing");
      TextMarks m(s.size());
      scanner.mark(placed.view(), m.marks());
      std::vector<std::pair<size_t, size_t>> windows;
      for (size_t start = 0, lf; start <= s.size(); start = lf + 1) {
        lf = s.find('\n', start);
        if (lf == std::string::npos)
          lf = s.size();
        windows.push_back({start, lf - start});
      }
      for (int i = 0; i < 40 && !s.empty(); i++) {
        size_t start = rng() % s.size();
        windows.push_back({start, rng() % (s.size() - start + 1)});
      }
      windows.push_back({0, s.size()});
      for (const auto &w : windows) {
        MarkedText marked;
        marked.text = placed.view().substr(w.first, w.second);
        marked.every_line_starts = m.every_line.get();
        marked.phrase_starts = m.phrases.get();
        marked.first = w.first;
        for (PhraseSet wanted : sets)
          ASSERT_EQ(scanner.phrases_in(marked, wanted), phrases_in_plain(marked.text, wanted))
              << c.name << ", bytes " << w.first << " to " << w.first + w.second << ", "
              << name_of(engine) << ", wanted " << wanted;
      }
    }
  }
}

TEST(PhraseScan, TextWithoutMarksIsScannedWhole) {
  for (ScanEngine engine : scan_engines()) {
    PhraseScanner scanner(engine);
    for (const TextCase &c : text_cases()) {
      Placed placed(c.text);
      MarkedText plain;
      plain.text = placed.view();
      EXPECT_EQ(scanner.phrases_in(plain, AFTER_CONNECT_PHRASES),
                phrases_in_plain(c.text, AFTER_CONNECT_PHRASES))
          << c.name << ", " << name_of(engine);
    }
  }
}

}  // namespace
