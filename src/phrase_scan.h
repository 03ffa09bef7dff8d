// Finding the phrases of a set in a text. The plain way is one substring
// search per phrase (phrases_in_plain); the scanner finds all of them in
// one pass: a position is a candidate when its byte pair starts a wanted
// phrase, and each candidate is compared in full. Its engine, chosen when it
// is made, looks at the pairs one by one (scalar) or 32 at a time with
// vector instructions (AVX2 on x86-64, NEON on 64-bit ARM); the wide engine
// is the vector one that marks a block 64 bytes an instruction (AVX-512BW
// on x86-64).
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

// The widest engine this processor has: a processor with the wide one has
// the vector one too.
ScanEngine fastest_scan_engine();

// The widest engine of an x86-64 processor, from whether it has AVX2 and
// whether it has AVX-512F with AVX-512BW (used only with AVX2): the rule
// fastest_scan_engine() follows with the processor's answers, for a caller
// that knows them already.
ScanEngine widest_scan_engine(bool avx2, bool avx512bw);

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

  // Where the first phrase of wanted in text starts, or text.size().
  size_t first_phrase(std::string_view text, PhraseSet wanted) const;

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

  // The vector engine's filter: each distinct leading byte pair goes into
  // one of eight buckets, and a byte's low and high nibble each look up the
  // buckets whose pairs could start (first_*) or continue (second_*) with
  // it; a filter passes the pairs of its buckets.
  struct PairFilter {
    unsigned char first_lo[16], first_hi[16];
    unsigned char second_lo[16], second_hi[16];
    unsigned char buckets;
  };

  // What the scan needs to know of the phrases, built once.
  struct Tables {
    PhraseSet first[256];   // phrases whose first byte is the index
    PhraseSet second[256];  // phrases whose second byte is the index
    // Each phrase in 16-byte pieces, zero-padded, and which bytes of each
    // piece belong to it.
    static const size_t PIECE = 16, PIECES = 3;
    unsigned char pieces[PH_COUNT][PIECE * PIECES];
    uint32_t piece_mask[PH_COUNT][PIECES];
  };

 private:
  // The vector filter for a set, or null for the scalar engine.
  const PairFilter *filter_for(PhraseSet wanted) const;

  Tables tables_;
  PairFilter every_line_;     // for sets within EVERY_LINE_PHRASES
  PairFilter after_connect_;  // for any other set
  ScanEngine engine_;
};

#endif
