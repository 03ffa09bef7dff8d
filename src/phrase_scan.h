// Finding the phrases of a set in a text in one pass: a position is a
// candidate when its byte pair starts a wanted phrase, and each candidate is
// compared in full. The candidates come from marks made 64 bytes at a time
// by the scanner's engine, chosen once when the program starts: byte by byte
// (scalar), or with vector instructions (AVX2 on x86-64, NEON on 64-bit
// ARM); the wide engine marks a block 64 bytes an instruction (AVX-512BW).
#ifndef QUORVEL_PHRASE_SCAN_H
#define QUORVEL_PHRASE_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "phrases.h"

enum class ScanEngine { SCALAR, VECTOR, WIDE_VECTOR };

// A text and where phrases may start in it, as PhraseScanner::mark() marked
// the stretch it lies in: its byte i is bit first + i of the arrays, which
// can be read up to the word after the one that holds its last byte's bit.
// A text without marks has null arrays.
struct MarkedText {
  std::string_view text;
  const uint64_t *every_line_starts = nullptr;
  const uint64_t *phrase_starts = nullptr;
  size_t first = 0;
};

// The 64 marks of an array of them from bit at on, the one for at itself
// lowest, put together from the two words they straddle with no branch on
// whether they do; the array is read up to the word after at's.
inline uint64_t marks_from(const uint64_t *bits, size_t at) {
  const size_t w = at / 64;
  const unsigned shift = at % 64;
  return bits[w] >> shift | (bits[w + 1] << 1) << (63 - shift);
}

// The widest engine this processor runs, as far as the system lets a program
// use its registers. Defined at the platform edge, which knows the cheapest
// way to ask: the program asks once, at start.
ScanEngine fastest_scan_engine();

// The widest engine of an x86-64 processor, from whether it has AVX2 and
// whether it has AVX-512BW (with AVX-512F): the rule fastest_scan_engine()
// applies to what the system tells of the processor.
constexpr ScanEngine widest_x86_engine(bool avx2, bool avx512bw) {
  return !avx2 ? ScanEngine::SCALAR : avx512bw ? ScanEngine::WIDE_VECTOR : ScanEngine::VECTOR;
}

// The scanner reads up to this many bytes past the end of the text it is
// given (what stands there does not change its answer); the memory there
// must be readable.
const size_t SCAN_PADDING = 64;

class PhraseScanner {
 public:
  // An engine this program was not built with gives the next narrower one.
  explicit PhraseScanner(ScanEngine engine);

  ScanEngine engine() const { return engine_; }

  // The phrases of wanted that text contains.
  PhraseSet phrases_in(std::string_view text, PhraseSet wanted) const;

  // The phrases of wanted that start at text[at].
  PhraseSet phrases_at(std::string_view text, size_t at, PhraseSet wanted) const;

  // Marks, a bit per byte of text (bit i % 64 of word i / 64), where it
  // holds a line feed, a colon, and where a phrase may start: of
  // EVERY_LINE_PHRASES, and of any phrase. Every place where a phrase does
  // start is marked, and a few more that phrases_at() then turns down. Each
  // array has room for one bit per byte of text, rounded up to a whole word;
  // a MarkedText made from them needs one word more.
  struct Marks {
    uint64_t *line_feeds;
    uint64_t *colons;
    uint64_t *every_line_starts;
    uint64_t *phrase_starts;
  };
  // Returns whether text holds a zero byte.
  bool mark(std::string_view text, const Marks &marks) const;

  // The phrases of wanted in a text that lies within one that mark() has
  // marked, found from its marks: only the marked places are looked at.
  PhraseSet phrases_in(const MarkedText &text, PhraseSet wanted) const;

 private:
  ScanEngine engine_;
};

#endif
