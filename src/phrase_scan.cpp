#include "phrase_scan.h"

#include <cstring>

// The vector engine: AVX2 on x86-64 (if the processor has it, asked when
// the scanner is made) and NEON, which every 64-bit ARM processor has. The
// wide engine, on x86-64 alone, marks blocks with AVX-512BW and does the
// rest as the vector engine does.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define QUORVEL_AVX2 1
#define VECTOR_TARGET __attribute__((target("avx2")))
#define QUORVEL_AVX512 1
#define WIDE_TARGET __attribute__((target("avx2,avx512f,avx512bw")))
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define QUORVEL_NEON 1
#define VECTOR_TARGET
#endif

namespace {

using Tables = PhraseScanner::Tables;
using PairFilter = PhraseScanner::PairFilter;

constexpr size_t longest_phrase() {
  size_t longest = 0;
  for (std::string_view text : PHRASE_TEXTS)
    longest = text.size() > longest ? text.size() : longest;
  return longest;
}
static_assert(longest_phrase() <= Tables::PIECE * Tables::PIECES, "every phrase fits its pieces");

Tables build_tables() {
  Tables t;
  memset(&t, 0, sizeof t);
  for (int p = 0; p < PH_COUNT; p++) {
    std::string_view text = PHRASE_TEXTS[p];
    t.first[static_cast<unsigned char>(text[0])] |= phrase_bit(static_cast<Phrase>(p));
    t.second[static_cast<unsigned char>(text[1])] |= phrase_bit(static_cast<Phrase>(p));
    memcpy(t.pieces[p], text.data(), text.size());
    for (size_t k = 0; k < Tables::PIECES; k++) {
      size_t left = text.size() > k * Tables::PIECE ? text.size() - k * Tables::PIECE : 0;
      t.piece_mask[p][k] = left >= Tables::PIECE ? 0xFFFFu : (1u << left) - 1;
    }
  }
  return t;
}

// The one filter of every phrase. Each distinct leading byte pair goes into
// a bucket: the pairs of EVERY_LINE_PHRASES into buckets 0-3, the others into
// 4-7, pairs that share their second byte into the same one, which keeps
// the nibble lookups from mixing unrelated pairs. A filter for the sets
// within EVERY_LINE_PHRASES looks at buckets 0-3 alone.
PairFilter build_filter(unsigned char buckets) {
  PairFilter f;
  memset(&f, 0, sizeof f);
  f.buckets = buckets;
  unsigned char seconds[2][PH_COUNT];  // each half's second bytes, a bucket each
  int groups[2] = {0, 0};
  for (int p = 0; p < PH_COUNT; p++) {
    unsigned char a = static_cast<unsigned char>(PHRASE_TEXTS[p][0]);
    unsigned char b = static_cast<unsigned char>(PHRASE_TEXTS[p][1]);
    int half = (EVERY_LINE_PHRASES & phrase_bit(static_cast<Phrase>(p))) != 0 ? 0 : 1;
    int group = 0;
    while (group < groups[half] && seconds[half][group] != b)
      group++;
    if (group == groups[half])
      seconds[half][groups[half]++] = b;
    unsigned char bucket = static_cast<unsigned char>(1u << (half * 4 + group % 4));
    f.first_lo[a & 15] |= bucket;
    f.first_hi[a >> 4] |= bucket;
    f.second_lo[b & 15] |= bucket;
    f.second_hi[b >> 4] |= bucket;
  }
  return f;
}

// The buckets of the pairs of EVERY_LINE_PHRASES, and of all of them.
const unsigned char EVERY_LINE_BUCKETS = 0x0F;
const unsigned char ALL_BUCKETS = 0xFF;

// The phrases of wanted that may start at s[i], judged by the pair s[i], s[i + 1].
inline PhraseSet pair_candidates(const Tables &t, const unsigned char *s, size_t i,
                                 PhraseSet wanted) {
  return t.first[s[i]] & t.second[s[i + 1]] & wanted;
}

// Whether phrase p stands at s, within the room bytes of text from there on.
inline bool phrase_at(const Tables &t, const unsigned char *s, size_t room, int p) {
  size_t len = PHRASE_TEXTS[p].size();
  if (len > room)
    return false;
#ifdef QUORVEL_AVX2
  // Sixteen bytes compared at once; the padding behind the text makes the
  // loads safe.
  for (size_t k = 0; k * Tables::PIECE < len; k++) {
    __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k * Tables::PIECE));
    __m128i want =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.pieces[p] + k * Tables::PIECE));
    uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, want)));
    if ((same & t.piece_mask[p][k]) != t.piece_mask[p][k])
      return false;
  }
  return true;
#else
  (void)t;
  return memcmp(s, PHRASE_TEXTS[p].data(), len) == 0;
#endif
}

// The three phrases that begin "BINK ", which the normalised tag puts on
// nearly every line: the byte after "BINK " tells which one can stand there
// (the padding behind the text makes it safe to read; phrase_at() then
// checks that the phrase fits).
const PhraseSet BINK_PHRASES =
    phrase_bit(PH_BINK_BEGIN) | phrase_bit(PH_BINK_INTRO) | phrase_bit(PH_BINK_SCRIPT);

PhraseSet bink_candidate(const unsigned char *s) {
  if (memcmp(s, "BINK ", 5) != 0)
    return 0;
  switch (s[5]) {
    case 'b': return phrase_bit(PH_BINK_BEGIN);
    case 'I': return phrase_bit(PH_BINK_INTRO);
    case 'S': return phrase_bit(PH_BINK_SCRIPT);
    default: return 0;
  }
}

// The phrases of wanted that start at s[i] of the n bytes of text.
inline PhraseSet phrases_starting_at(const Tables &t, const unsigned char *s, size_t i, size_t n,
                                     PhraseSet wanted) {
  PhraseSet cand = pair_candidates(t, s, i, wanted);
  if ((cand & BINK_PHRASES) != 0)
    cand = (cand & ~BINK_PHRASES) | (cand & bink_candidate(s + i));
  PhraseSet found = 0;
  for (; cand != 0; cand &= cand - 1) {
    int p = __builtin_ctz(cand);
    if (phrase_at(t, s + i, n - i, p))
      found |= phrase_bit(static_cast<Phrase>(p));
  }
  return found;
}

// The scalar engine: calls visit(i) for every position of s[0, n) whose
// pair may start a wanted phrase, in order, until visit returns true;
// returns the position it stopped at, or n.
template <typename Visit>
size_t visit_pairs_scalar(const Tables &t, const unsigned char *s, size_t n, PhraseSet wanted,
                          Visit visit) {
  for (size_t i = 0; i < n; i++)
    if (pair_candidates(t, s, i, wanted) != 0 && visit(i))
      return i;
  return n;
}

#ifdef QUORVEL_AVX2
VECTOR_TARGET inline __m256i nibble_lookup(__m256i c, __m256i lo_table, __m256i hi_table) {
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i lo = _mm256_shuffle_epi8(lo_table, _mm256_and_si256(c, low_nibble));
  __m256i hi = _mm256_shuffle_epi8(hi_table, _mm256_and_si256(_mm256_srli_epi16(c, 4), low_nibble));
  return _mm256_and_si256(lo, hi);
}

VECTOR_TARGET inline __m256i table(const unsigned char *t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
}

// The filter's four tables, each in both halves of a vector.
struct FilterVectors {
  __m256i first_lo, first_hi, second_lo, second_hi, buckets;
};

VECTOR_TARGET inline FilterVectors filter_vectors(const PairFilter &f) {
  return {table(f.first_lo), table(f.first_hi), table(f.second_lo), table(f.second_hi),
          _mm256_set1_epi8(static_cast<char>(f.buckets))};
}

// Byte k holds the buckets that s[k], s[k + 1] passes, of all of them.
VECTOR_TARGET inline __m256i pair_buckets32(const unsigned char *s, const FilterVectors &f) {
  __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
  __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
  __m256i a = nibble_lookup(v0, f.first_lo, f.first_hi);
  __m256i b = nibble_lookup(v1, f.second_lo, f.second_hi);
  return _mm256_and_si256(a, b);
}

// Bit k is set when byte k has one of the buckets: a byte that has any
// bit set reaches 0x80 when 0x7F is added (saturating), and only such a one.
VECTOR_TARGET inline uint32_t bucket_bits32(__m256i pairs, __m256i buckets) {
  __m256i some = _mm256_adds_epu8(_mm256_and_si256(pairs, buckets), _mm256_set1_epi8(0x7F));
  return static_cast<uint32_t>(_mm256_movemask_epi8(some));
}

// Bit k is set when s[k], s[k + 1] passes the filter.
VECTOR_TARGET inline uint32_t pair_hits32(const unsigned char *s, const FilterVectors &f) {
  return bucket_bits32(pair_buckets32(s, f), f.buckets);
}
#elif defined(QUORVEL_NEON)
inline uint8x16_t nibble_lookup(uint8x16_t c, uint8x16_t lo_table, uint8x16_t hi_table) {
  uint8x16_t lo = vqtbl1q_u8(lo_table, vandq_u8(c, vdupq_n_u8(0x0F)));
  uint8x16_t hi = vqtbl1q_u8(hi_table, vshrq_n_u8(c, 4));
  return vandq_u8(lo, hi);
}

struct FilterVectors {
  uint8x16_t first_lo, first_hi, second_lo, second_hi, buckets;
};

inline FilterVectors filter_vectors(const PairFilter &f) {
  return {vld1q_u8(f.first_lo), vld1q_u8(f.first_hi), vld1q_u8(f.second_lo), vld1q_u8(f.second_hi),
          vdupq_n_u8(f.buckets)};
}

// 0xFF in byte k when s[k], s[k + 1] passes the filter with one of buckets,
// then only the bit of byte k's place in an eight-bit group, so that adding
// neighbouring bytes packs the answers into a bit mask.
inline uint8x16_t pair_hit_bits16(const unsigned char *s, const FilterVectors &f,
                                  uint8x16_t buckets) {
  static const uint8_t place[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t a = nibble_lookup(vld1q_u8(s), f.first_lo, f.first_hi);
  uint8x16_t b = nibble_lookup(vld1q_u8(s + 1), f.second_lo, f.second_hi);
  return vandq_u8(vtstq_u8(vandq_u8(a, buckets), b), vld1q_u8(place));
}

inline uint32_t pair_hits32(const unsigned char *s, const FilterVectors &f, uint8x16_t buckets) {
  uint8x16_t m = vpaddq_u8(pair_hit_bits16(s, f, buckets), pair_hit_bits16(s + 16, f, buckets));
  m = vpaddq_u8(m, m);
  m = vpaddq_u8(m, m);
  return vgetq_lane_u32(vreinterpretq_u32_u8(m), 0);
}

inline uint32_t pair_hits32(const unsigned char *s, const FilterVectors &f) {
  return pair_hits32(s, f, f.buckets);
}
#endif

// The scalar engine's marks: one byte at a time, the exact byte pairs.
bool mark_scalar(const Tables &t, const unsigned char *s, size_t n,
                 const PhraseScanner::Marks &marks) {
  bool zero = false;
  for (size_t w = 0; w * 64 < n; w++) {
    uint64_t lf = 0, colon = 0, every_line = 0, any = 0;
    size_t len = n - w * 64 < 64 ? n - w * 64 : 64;
    for (size_t k = 0; k < len; k++) {
      size_t i = w * 64 + k;
      PhraseSet cand = pair_candidates(t, s, i, AFTER_CONNECT_PHRASES);
      lf |= static_cast<uint64_t>(s[i] == '\n') << k;
      colon |= static_cast<uint64_t>(s[i] == ':') << k;
      every_line |= static_cast<uint64_t>((cand & EVERY_LINE_PHRASES) != 0) << k;
      any |= static_cast<uint64_t>(cand != 0) << k;
      zero = zero || s[i] == '\0';
    }
    marks.line_feeds[w] = lf;
    marks.colons[w] = colon;
    marks.every_line_starts[w] = every_line;
    marks.phrase_starts[w] = any;
  }
  return zero;
}

#ifdef QUORVEL_NEON
// 0xFF or 0 in each of 64 bytes to 64 bits: the bit of each byte's place in
// an eight-bit group, then neighbouring bytes added together.
inline uint64_t equal_bits64(const unsigned char *s, uint8x16_t c) {
  static const uint8_t place[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vld1q_u8(place);
  uint8x16_t m0 = vandq_u8(vceqq_u8(vld1q_u8(s), c), bits);
  uint8x16_t m1 = vandq_u8(vceqq_u8(vld1q_u8(s + 16), c), bits);
  uint8x16_t m2 = vandq_u8(vceqq_u8(vld1q_u8(s + 32), c), bits);
  uint8x16_t m3 = vandq_u8(vceqq_u8(vld1q_u8(s + 48), c), bits);
  uint8x16_t m = vpaddq_u8(vpaddq_u8(m0, m1), vpaddq_u8(m2, m3));
  m = vpaddq_u8(m, m);
  return vgetq_lane_u64(vreinterpretq_u64_u8(m), 0);
}

inline uint8x16_t splat(char c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
#endif

// The marks of 64 bytes.
struct ChunkMarks {
  uint64_t line_feeds, colons, every_line_starts, phrase_starts;
};

#ifdef QUORVEL_AVX2
// The top bits of the bytes of two vectors, low one first.
VECTOR_TARGET inline uint64_t bits(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The smallest of the bytes looked at so far, in each byte of a vector: a
// zero byte is found once for the whole text, not chunk by chunk.
using LeastBytes = __m256i;
VECTOR_TARGET inline LeastBytes no_bytes_yet() { return _mm256_set1_epi8(-1); }
VECTOR_TARGET inline bool has_zero(LeastBytes least) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0;
}

// Each of the 64 bytes is loaded once (a store of marks in between would
// make the compiler load them again, as the marks might overlap the text).
VECTOR_TARGET inline ChunkMarks mark_chunk(const unsigned char *s, const FilterVectors &f,
                                           LeastBytes *least) {
  const __m256i every_line_buckets = _mm256_set1_epi8(EVERY_LINE_BUCKETS);
  const __m256i all_buckets = _mm256_set1_epi8(static_cast<char>(ALL_BUCKETS));
  __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
  __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
  __m256i lo_next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
  __m256i hi_next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 33));
  const __m256i line_feed = _mm256_set1_epi8('\n'), colon = _mm256_set1_epi8(':');
  __m256i pairs_lo = _mm256_and_si256(nibble_lookup(lo, f.first_lo, f.first_hi),
                                      nibble_lookup(lo_next, f.second_lo, f.second_hi));
  __m256i pairs_hi = _mm256_and_si256(nibble_lookup(hi, f.first_lo, f.first_hi),
                                      nibble_lookup(hi_next, f.second_lo, f.second_hi));
  ChunkMarks m;
  m.line_feeds = bits(_mm256_cmpeq_epi8(lo, line_feed), _mm256_cmpeq_epi8(hi, line_feed));
  m.colons = bits(_mm256_cmpeq_epi8(lo, colon), _mm256_cmpeq_epi8(hi, colon));
  *least = _mm256_min_epu8(*least, _mm256_min_epu8(lo, hi));
  m.every_line_starts = bucket_bits32(pairs_lo, every_line_buckets) |
                        static_cast<uint64_t>(bucket_bits32(pairs_hi, every_line_buckets)) << 32;
  m.phrase_starts = bucket_bits32(pairs_lo, all_buckets) |
                    static_cast<uint64_t>(bucket_bits32(pairs_hi, all_buckets)) << 32;
  return m;
}
#elif defined(QUORVEL_NEON)
using LeastBytes = uint8x16_t;
inline LeastBytes no_bytes_yet() { return vdupq_n_u8(0xFF); }
inline bool has_zero(LeastBytes least) { return vminvq_u8(least) == 0; }

inline ChunkMarks mark_chunk(const unsigned char *s, const FilterVectors &f, LeastBytes *least) {
  const uint8x16_t every_line_buckets = vdupq_n_u8(EVERY_LINE_BUCKETS);
  const uint8x16_t all_buckets = vdupq_n_u8(ALL_BUCKETS);
  ChunkMarks m;
  m.line_feeds = equal_bits64(s, splat('\n'));
  m.colons = equal_bits64(s, splat(':'));
  *least = vminq_u8(*least, vminq_u8(vminq_u8(vld1q_u8(s), vld1q_u8(s + 16)),
                                     vminq_u8(vld1q_u8(s + 32), vld1q_u8(s + 48))));
  m.every_line_starts = pair_hits32(s, f, every_line_buckets) |
                        static_cast<uint64_t>(pair_hits32(s + 32, f, every_line_buckets)) << 32;
  m.phrase_starts = pair_hits32(s, f, all_buckets) |
                    static_cast<uint64_t>(pair_hits32(s + 32, f, all_buckets)) << 32;
  return m;
}
#endif

#ifdef VECTOR_TARGET
inline void store_marks(const ChunkMarks &m, uint64_t keep, size_t w,
                        const PhraseScanner::Marks &marks) {
  marks.line_feeds[w] = m.line_feeds & keep;
  marks.colons[w] = m.colons & keep;
  marks.every_line_starts[w] = m.every_line_starts & keep;
  marks.phrase_starts[w] = m.phrase_starts & keep;
}

// The vector engine's marks, 64 bytes at a time; bits past the text's end
// are cleared.
VECTOR_TARGET bool mark_vector(const PairFilter &filter, const unsigned char *s, size_t n,
                               const PhraseScanner::Marks &marks) {
  const FilterVectors f = filter_vectors(filter);
  LeastBytes least = no_bytes_yet();
  size_t w = 0;
  for (; w * 64 + 64 <= n; w++) {
    ChunkMarks m = mark_chunk(s + w * 64, f, &least);
    store_marks(m, ~uint64_t{0}, w, marks);
  }
  // Told before the call below, which would otherwise keep the vector on
  // the stack, whose alignment for it not every system's compiler keeps.
  bool zero = has_zero(least);
  if (w * 64 < n) {
    // The chunk reaches past the text, whose bytes there are not its own.
    LeastBytes past_the_end = no_bytes_yet();
    uint64_t keep = (uint64_t{1} << (n - w * 64)) - 1;
    ChunkMarks m = mark_chunk(s + w * 64, f, &past_the_end);
    store_marks(m, keep, w, marks);
    zero = zero || memchr(s + w * 64, '\0', n - w * 64) != nullptr;
  }
  return zero;
}
#endif

#ifdef QUORVEL_AVX512
// The wide engine's marks: the same as the vector engine's, from one
// 64-byte vector of the text a chunk, and its comparisons straight into
// 64-bit masks. Its 32 registers hold everything the loop needs.
WIDE_TARGET inline __m512i table64(const unsigned char *t) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF,
                                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
}

WIDE_TARGET inline __m512i nibble_lookup64(__m512i c, __m512i lo_table, __m512i hi_table) {
  const __m512i low_nibble = _mm512_set1_epi8(0x0F);
  __m512i lo = _mm512_shuffle_epi8(lo_table, _mm512_and_si512(c, low_nibble));
  __m512i hi = _mm512_shuffle_epi8(hi_table, _mm512_and_si512(_mm512_srli_epi16(c, 4), low_nibble));
  return _mm512_and_si512(lo, hi);
}

struct WideFilter {
  __m512i first_lo, first_hi, second_lo, second_hi;
};

// As mark_chunk: the text is loaded once, and its smallest bytes kept in
// *least.
WIDE_TARGET inline ChunkMarks mark_chunk64(const unsigned char *s, const WideFilter &f,
                                           __m512i *least) {
  __m512i text = _mm512_loadu_si512(s);
  *least = _mm512_min_epu8(*least, text);
  __m512i next = _mm512_loadu_si512(s + 1);
  __m512i pairs = _mm512_and_si512(nibble_lookup64(text, f.first_lo, f.first_hi),
                                   nibble_lookup64(next, f.second_lo, f.second_hi));
  ChunkMarks m;
  m.line_feeds = _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8('\n'));
  m.colons = _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8(':'));
  m.every_line_starts = _mm512_test_epi8_mask(pairs, _mm512_set1_epi8(EVERY_LINE_BUCKETS));
  m.phrase_starts = _mm512_test_epi8_mask(pairs, pairs);
  return m;
}

WIDE_TARGET bool mark_wide(const PairFilter &filter, const unsigned char *s, size_t n,
                           const PhraseScanner::Marks &marks) {
  const WideFilter f = {table64(filter.first_lo), table64(filter.first_hi),
                        table64(filter.second_lo), table64(filter.second_hi)};
  __m512i least = _mm512_set1_epi8(-1);  // the smallest byte seen, as the vector engine keeps it
  size_t w = 0;
  for (; w * 64 + 64 <= n; w++)
    store_marks(mark_chunk64(s + w * 64, f, &least), ~uint64_t{0}, w, marks);
  bool zero = _mm512_cmpeq_epi8_mask(least, _mm512_setzero_si512()) != 0;  // before the call
  if (w * 64 < n) {
    __m512i past_the_end = _mm512_set1_epi8(-1);  // bytes there are not the text's
    uint64_t keep = (uint64_t{1} << (n - w * 64)) - 1;
    store_marks(mark_chunk64(s + w * 64, f, &past_the_end), keep, w, marks);
    zero = zero || memchr(s + w * 64, '\0', n - w * 64) != nullptr;
  }
  return zero;
}
#endif

#ifdef VECTOR_TARGET
// The vector engine: the same visits, the pairs looked at 32 at a time (64
// at a time over long texts). Pairs past the text's end are masked off.
template <typename Visit>
VECTOR_TARGET size_t visit_pairs_vector(const unsigned char *s, size_t n, const PairFilter &filter,
                                        Visit visit) {
  const FilterVectors f = filter_vectors(filter);
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint64_t bits = pair_hits32(s + i, f) | static_cast<uint64_t>(pair_hits32(s + i + 32, f)) << 32;
    for (; bits != 0; bits &= bits - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctzll(bits));
      if (visit(at))
        return at;
    }
  }
  for (; i < n; i += 32) {
    uint32_t bits = pair_hits32(s + i, f);
    if (n - i < 32)
      bits &= (1u << (n - i)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
      if (visit(at))
        return at;
    }
  }
  return n;
}
#endif

// Visits the candidates with the vector engine's filter, or with the scalar
// engine when there is none.
template <typename Visit>
size_t visit_pairs(const Tables &t, const PairFilter *filter, const unsigned char *s, size_t n,
                   PhraseSet wanted, Visit visit) {
#ifdef VECTOR_TARGET
  if (filter != nullptr)
    return visit_pairs_vector(s, n, *filter, visit);
#else
  (void)filter;
#endif
  return visit_pairs_scalar(t, s, n, wanted, visit);
}

#ifdef QUORVEL_AVX2
// What the processor and the system support, asked with two CPUID
// instructions. A virtual machine traps every CPUID (some microseconds
// each), and the compiler's own check asks a dozen leaves at every start.
const unsigned CPUID1_ECX_OSXSAVE = 1u << 27, CPUID1_ECX_AVX = 1u << 28;
const unsigned CPUID7_EBX_AVX2 = 1u << 5, CPUID7_EBX_AVX512F = 1u << 16,
               CPUID7_EBX_AVX512BW = 1u << 30;
// The register state the system saves for a thread (XCR0): SSE and AVX,
// and the AVX-512 mask and upper registers.
const unsigned XCR0_AVX = 0x06, XCR0_AVX512 = 0xE6;

ScanEngine engine_by_cpuid() {
  unsigned eax, ebx, ecx, edx;
  __cpuid(1, eax, ebx, ecx, edx);
  // Without AVX, nothing below is asked: a processor that has it knows leaf 7.
  if ((ecx & (CPUID1_ECX_OSXSAVE | CPUID1_ECX_AVX)) != (CPUID1_ECX_OSXSAVE | CPUID1_ECX_AVX))
    return ScanEngine::SCALAR;
  unsigned xcr0_low, xcr0_high;  // the high half holds nothing asked here
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & XCR0_AVX) != XCR0_AVX)
    return ScanEngine::SCALAR;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const unsigned avx512 = CPUID7_EBX_AVX512F | CPUID7_EBX_AVX512BW;
  return widest_scan_engine((ebx & CPUID7_EBX_AVX2) != 0,
                            (ebx & avx512) == avx512 && (xcr0_low & XCR0_AVX512) == XCR0_AVX512);
}
#endif

}  // namespace

ScanEngine fastest_scan_engine() {
#ifdef QUORVEL_AVX2
  return engine_by_cpuid();
#elif defined(QUORVEL_NEON)
  return ScanEngine::VECTOR;
#else
  return ScanEngine::SCALAR;
#endif
}

ScanEngine widest_scan_engine(bool avx2, bool avx512bw) {
  if (!avx2)
    return ScanEngine::SCALAR;
  return avx512bw ? ScanEngine::WIDE_VECTOR : ScanEngine::VECTOR;
}

PhraseScanner::PhraseScanner(ScanEngine engine)
    : tables_(build_tables()),
      every_line_(build_filter(EVERY_LINE_BUCKETS)),
      after_connect_(build_filter(ALL_BUCKETS)),
      engine_(engine) {
#ifndef QUORVEL_AVX512
  if (engine_ == ScanEngine::WIDE_VECTOR)
    engine_ = ScanEngine::VECTOR;
#endif
#ifndef VECTOR_TARGET
  engine_ = ScanEngine::SCALAR;
#endif
}

const PairFilter *PhraseScanner::filter_for(PhraseSet wanted) const {
  if (engine_ == ScanEngine::SCALAR)
    return nullptr;
  return (wanted & ~EVERY_LINE_PHRASES) == 0 ? &every_line_ : &after_connect_;
}

PhraseSet PhraseScanner::phrases_in(std::string_view text, PhraseSet wanted) const {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  PhraseSet found = 0;
  visit_pairs(tables_, filter_for(wanted), s, n, wanted, [&](size_t i) {
    found |= phrases_starting_at(tables_, s, i, n, wanted & ~found);
    return found == wanted;
  });
  return found;
}

size_t PhraseScanner::first_phrase(std::string_view text, PhraseSet wanted) const {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  return visit_pairs(tables_, filter_for(wanted), s, n, wanted,
                     [&](size_t i) { return phrases_starting_at(tables_, s, i, n, wanted) != 0; });
}

PhraseSet PhraseScanner::phrases_at(std::string_view text, size_t at, PhraseSet wanted) const {
  return phrases_starting_at(tables_, reinterpret_cast<const unsigned char *>(text.data()), at,
                             text.size(), wanted);
}

bool PhraseScanner::mark(std::string_view text, const Marks &marks) const {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
#ifdef QUORVEL_AVX512
  if (engine_ == ScanEngine::WIDE_VECTOR)
    return mark_wide(after_connect_, s, text.size(), marks);
#endif
#ifdef VECTOR_TARGET
  if (engine_ != ScanEngine::SCALAR)
    return mark_vector(after_connect_, s, text.size(), marks);
#endif
  return mark_scalar(tables_, s, text.size(), marks);
}

PhraseSet PhraseScanner::phrases_in(const MarkedText &marked, PhraseSet wanted) const {
  if (marked.phrase_starts == nullptr)
    return phrases_in(marked.text, wanted);
  const uint64_t *word =
      ((wanted & ~EVERY_LINE_PHRASES) == 0 ? marked.every_line_starts : marked.phrase_starts) +
      marked.first / 64;
  const unsigned shift = marked.first % 64;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(marked.text.data());
  const size_t n = marked.text.size();
  PhraseSet found = 0;
  // The text's bits 64 at a time, each batch put together from the two
  // words it straddles (with no branch on whether it straddles them), and
  // the bits past the text's end cleared.
  for (size_t base = 0; base < n; base += 64, word++) {
    uint64_t w = word[0] >> shift | (word[1] << 1) << (63 - shift);
    size_t len = n - base < 64 ? n - base : 64;
    w &= ~uint64_t{0} >> (64 - len);
    for (; w != 0; w &= w - 1) {
      size_t i = base + static_cast<size_t>(__builtin_ctzll(w));
      found |= phrases_starting_at(tables_, s, i, n, wanted & ~found);
      if (found == wanted)
        return found;
    }
  }
  return found;
}
