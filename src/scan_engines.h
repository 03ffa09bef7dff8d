// Inside the phrase scanner: the tables it is built from, the mark loop
// every engine shares, and each engine's marking of a text. An engine's file
// holds only how it marks 64 bytes; the scanner's own file does the rest.
#ifndef QUORVEL_SCAN_ENGINES_H
#define QUORVEL_SCAN_ENGINES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "phrase_scan.h"
#include "phrases.h"

// The widest engine this build has, by the processor it is built for.
#if defined(__x86_64__)
constexpr ScanEngine WIDEST_BUILT_ENGINE = ScanEngine::WIDE_VECTOR;
#elif defined(__aarch64__)
constexpr ScanEngine WIDEST_BUILT_ENGINE = ScanEngine::VECTOR;
#else
constexpr ScanEngine WIDEST_BUILT_ENGINE = ScanEngine::SCALAR;
#endif

// Each phrase's first and second byte, looked up by byte: the scalar
// engine's exact test of a byte pair.
struct PairTables {
  PhraseSet first[256];   // phrases whose first byte is the index
  PhraseSet second[256];  // phrases whose second byte is the index
};

constexpr PairTables make_pair_tables() {
  PairTables t{};
  for (int p = 0; p < PH_COUNT; p++) {
    t.first[static_cast<unsigned char>(PHRASE_TEXTS[p][0])] |= phrase_bit(static_cast<Phrase>(p));
    t.second[static_cast<unsigned char>(PHRASE_TEXTS[p][1])] |= phrase_bit(static_cast<Phrase>(p));
  }
  return t;
}

inline constexpr PairTables PAIRS = make_pair_tables();

// The phrases of wanted that may start at s[0], judged by s[0] and s[1].
inline PhraseSet pair_candidates(const unsigned char *s, PhraseSet wanted) {
  return PAIRS.first[s[0]] & PAIRS.second[s[1]] & wanted;
}

// The vector engines' filter of byte pairs: each leading pair goes into one
// of eight buckets, and a byte's low and high nibble each look up the
// buckets whose pairs could start (first_*) or continue (second_*) with it,
// so that the pairs of one bucket mix their nibbles. The pairs of
// ANY_LINE_PHRASES go into buckets 0-3, by hand: "Ring", "Dialing" and
// "File Request" share their second byte, "Connect " and "Spawning BBS"
// mix into "So" and "Cp" alone, and binkd's "] " has a bucket of its own,
// as any partner would mix it with the pair of a program tag and its
// space ("TOSS "). The others go into 4-7, pairs that share their second
// byte into the same one.
struct PairFilter {
  unsigned char first_lo[16], first_hi[16];
  unsigned char second_lo[16], second_hi[16];
};

constexpr unsigned char EVERY_LINE_BUCKETS = 0x0F;

// The bucket of a phrase of ANY_LINE_PHRASES.
constexpr int any_line_bucket(Phrase p) {
  if ((BINKD_PHRASES & phrase_bit(p)) != 0)
    return 3;
  if (p == PH_CONNECT || p == PH_SPAWNING_BBS)
    return 2;
  return p == PH_RECEIVED ? 1 : 0;
}

constexpr PairFilter make_pair_filter() {
  PairFilter f{};
  unsigned char seconds[PH_COUNT] = {};  // the other phrases' second bytes, a bucket each
  int groups = 0;
  for (int p = 0; p < PH_COUNT; p++) {
    const Phrase phrase = static_cast<Phrase>(p);
    unsigned char a = static_cast<unsigned char>(PHRASE_TEXTS[p][0]);
    unsigned char b = static_cast<unsigned char>(PHRASE_TEXTS[p][1]);
    int bucket = 0;
    if ((ANY_LINE_PHRASES & phrase_bit(phrase)) != 0) {
      bucket = any_line_bucket(phrase);
    } else {
      int group = 0;
      while (group < groups && seconds[group] != b)
        group++;
      if (group == groups)
        seconds[groups++] = b;
      bucket = 4 + group % 4;
    }
    const unsigned char bit = static_cast<unsigned char>(1u << bucket);
    f.first_lo[a & 15] |= bit;
    f.first_hi[a >> 4] |= bit;
    f.second_lo[b & 15] |= bit;
    f.second_hi[b >> 4] |= bit;
  }
  return f;
}

inline constexpr PairFilter FILTER = make_pair_filter();

// The marks of 64 bytes, a bit each.
struct ChunkMarks {
  uint64_t line_feeds, colons, every_line_starts, phrase_starts;
};

// The mark loop of every engine: whole 64-byte chunks, then the last one,
// which reaches into the padding, with the bits past the text's end
// cleared. The chunker marks a chunk (chunk()) and tells whether the chunks
// it marked held a zero byte (saw_zero()). Each engine's kernel is built
// flattened, so that this loop and its chunker become one function of the
// engine's instruction set.
template <typename Chunker>
inline bool mark_chunks(Chunker &chunker, const unsigned char *s, size_t n,
                        const PhraseScanner::Marks &marks) {
  size_t w = 0;
  auto store = [&](const ChunkMarks &m, uint64_t keep) {
    marks.line_feeds[w] = m.line_feeds & keep;
    marks.colons[w] = m.colons & keep;
    marks.every_line_starts[w] = m.every_line_starts & keep;
    marks.phrase_starts[w] = m.phrase_starts & keep;
  };
  for (; w * 64 + 64 <= n; w++)
    store(chunker.chunk(s + w * 64), ~uint64_t{0});
  // Asked before any call, so that a vector engine's state need not stay
  // on the stack, whose alignment for it not every system's compiler keeps.
  bool zero = chunker.saw_zero();
  if (w * 64 < n) {
    // The bytes past the end are not the text's: their zero bytes are not
    // its own, so its tail is looked at apart.
    store(chunker.chunk(s + w * 64), (uint64_t{1} << (n - w * 64)) - 1);
    zero = zero || memchr(s + w * 64, '\0', n - w * 64) != nullptr;
  }
  return zero;
}

// Each engine's marks of s[0, n), as PhraseScanner::mark() gives them; each
// reads up to SCAN_PADDING bytes past the end. Only the engines that
// WIDEST_BUILT_ENGINE allows are defined.
bool mark_scalar(const unsigned char *s, size_t n, const PhraseScanner::Marks &marks);
bool mark_vector(const unsigned char *s, size_t n, const PhraseScanner::Marks &marks);
bool mark_wide(const unsigned char *s, size_t n, const PhraseScanner::Marks &marks);

#endif
