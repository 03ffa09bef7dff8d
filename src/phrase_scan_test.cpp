#include "analysis/phrase_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The plain answer: one substring search per phrase.
uint32_t plain_scan(const std::string &s, uint32_t wanted) {
  uint32_t found = 0;
  for (int p = 0; p < PH_COUNT; p++)
    if ((wanted & PHRASE_BIT(p)) &&
        s.find(phrase_text(static_cast<Phrase>(p))) != std::string::npos)
      found |= PHRASE_BIT(p);
  return found;
}

// Random text built from phrases, pieces of them and filler, so that phrases
// start at every offset, across every 32-byte boundary, and cut off at the end.
std::string random_text(std::mt19937 &rng) {
  std::string s;
  size_t n = rng() % 12;
  for (size_t i = 0; i < n; i++) {
    std::string ph = phrase_text(static_cast<Phrase>(rng() % PH_COUNT));
    switch (rng() % 4) {
      case 0: s += ph; break;
      case 1: s += ph.substr(0, rng() % ph.size()); break;
      case 2: s += std::string(rng() % 40, static_cast<char>(" RCDFSBeio"[rng() % 10])); break;
      default: s += ph.substr(rng() % ph.size()); break;
    }
  }
  return s;
}

TEST(PhraseScan, AgreesWithPlainSearch) {
  const uint32_t sets[] = {EVERY_LINE_PHRASES, CONNECTED_PHRASES, PHRASE_BIT(PH_SENT),
                           PHRASE_BIT(PH_RECEIVED) | PHRASE_BIT(PH_SPAWNING_BBS)};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; round++) {
    std::string s = random_text(rng);
    for (uint32_t wanted : sets) {
      uint32_t expected = plain_scan(s, wanted);
      for (bool scalar : {false, true}) {
        phrase_scan_force_scalar(scalar);
        std::string padded = s + std::string(SCAN_PADDING, '\0');
        ASSERT_EQ(scan_phrases(padded.data(), s.size(), wanted), expected)
            << "text \"" << s << "\", scalar " << scalar;
      }
    }
  }
  phrase_scan_force_scalar(false);
}

TEST(PhraseScan, FindsEveryLinePhraseInABlock) {
  struct {
    const char *name;
    std::string block;
    long at;  // -1: none
  } cases[] = {
      {"none", std::string(100, 'x') + "Connec" + std::string(50, 'y'), -1},
      {"at the start", "Ring" + std::string(80, 'x'), 0},
      {"after 40 bytes", std::string(40, 'x') + "Spawning BBS", 40},
      {"first of several", std::string(70, 'x') + "Dialing Connect ", 70},
      {"cut off by the end", std::string(90, 'x') + "File Requ", 90},
      {"only its first byte at the end", std::string(33, 'x') + "R", 33},
      {"not a phrase start at the end", std::string(33, 'x') + "x", -1},
      {"Received: not Received", std::string(64, 'x') + "Received " + "Received:", 73},
  };
  for (bool scalar : {false, true}) {
    phrase_scan_force_scalar(scalar);
    for (const auto &c : cases) {
      std::string padded = c.block + std::string(SCAN_PADDING, '\0');
      const char *p = padded.data(), *end = p + c.block.size();
      const char *hit = find_every_line_phrase(p, end);
      EXPECT_EQ(hit == end ? -1 : hit - p, c.at) << c.name << ", scalar " << scalar;
    }
  }
  phrase_scan_force_scalar(false);
}

TEST(PhraseScan, FindText) {
  EXPECT_EQ(find_text("abcabc", 6, "ca", 2), 2);
  EXPECT_EQ(find_text("abcabc", 6, "cc", 2), -1);
  EXPECT_EQ(find_text("ab", 2, "abc", 3), -1);
  EXPECT_EQ(find_text("ab", 2, "", 0), 0);
  EXPECT_EQ(find_text("xSent", 5, "Sent:", 5), -1);
}

}  // namespace
