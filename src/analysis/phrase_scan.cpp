#include "analysis/phrase_scan.h"

#include <cstring>

// The vector filter runs with AVX2 on x86-64 (checked when the program
// starts) and with NEON, which every 64-bit ARM processor has.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_X86 1
#define QUORVEL_VECTOR 1
#define VECTOR_TARGET __attribute__((target("avx2")))
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define QUORVEL_NEON 1
#define QUORVEL_VECTOR 1
#define VECTOR_TARGET
#endif

namespace {

struct PhraseText {
  const char *text;
  size_t len;
};

#define PHRASE(s) \
  { s, sizeof(s) - 1 }
const PhraseText phrases[PH_COUNT] = {
    PHRASE("No Carrier"),   PHRASE("Keyboard Escape"),
    PHRASE("Lost Carrier"), PHRASE("BINK begin"),
    PHRASE("CRC"),          PHRASE("Modem protocol negotiation filtered"),
    PHRASE("BINK Intro"),   PHRASE("BINK Script"),
    PHRASE("Received: "),   PHRASE("Seconds: "),
    PHRASE("Timeout"),      PHRASE("Too many errors"),
    PHRASE("Dialing"),      PHRASE("Connection attempt aborted"),
    PHRASE("Spawning BBS"), PHRASE("End of connection attempt"),
    PHRASE("Ring"),         PHRASE("Connect "),
    PHRASE("File Request"), PHRASE("Received:"),
    PHRASE("Sent:"),
};
#undef PHRASE

// The vector filter for a set of phrases. Each distinct leading byte pair of
// the set goes into one of eight buckets; a byte's low and high nibble each
// look up the buckets whose pairs could start (first_*) or continue
// (second_*) with it. A position passes when some bucket accepts both its
// byte and the next one; the exact pair is checked afterwards.
struct PairFilter {
  uint32_t wanted;
  unsigned char first_lo[16], first_hi[16];
  unsigned char second_lo[16], second_hi[16];
};

struct ScanTables {
  uint32_t first_mask[256];          // phrases whose first byte is the index
  uint32_t second_mask[256];         // phrases whose second byte is the index
  unsigned char head[PH_COUNT][16];  // each phrase's first 16 bytes, zero-padded
  uint32_t head_mask[PH_COUNT];      // which of those 16 bytes belong to it
  PairFilter filters[8];             // filters built so far, one per wanted set
  int filter_count;
  bool use_simd;
};

void build_filter(PairFilter *f, uint32_t wanted) {
  memset(f, 0, sizeof *f);
  f->wanted = wanted;
  unsigned char first[PH_COUNT], second[PH_COUNT];
  int count = 0;
  for (int p = 0; p < PH_COUNT; p++) {
    if (!(wanted & PHRASE_BIT(p)))
      continue;
    unsigned char a = static_cast<unsigned char>(phrases[p].text[0]);
    unsigned char b = static_cast<unsigned char>(phrases[p].text[1]);
    bool seen = false;
    for (int k = 0; k < count; k++)
      seen = seen || (first[k] == a && second[k] == b);
    if (!seen) {
      first[count] = a;
      second[count] = b;
      count++;
    }
  }
  // With more pairs than buckets, pairs that share their second byte share
  // a bucket, which keeps the nibble lookups from mixing unrelated pairs.
  int bucket_of[PH_COUNT];
  int buckets = 0;
  for (int k = 0; k < count; k++) {
    bucket_of[k] = -1;
    for (int j = 0; j < k && count > 8; j++)
      if (second[j] == second[k])
        bucket_of[k] = bucket_of[j];
    if (bucket_of[k] < 0)
      bucket_of[k] = buckets++ % 8;
  }
  for (int k = 0; k < count; k++) {
    unsigned char bucket = static_cast<unsigned char>(1u << bucket_of[k]);
    f->first_lo[first[k] & 15] |= bucket;
    f->first_hi[first[k] >> 4] |= bucket;
    f->second_lo[second[k] & 15] |= bucket;
    f->second_hi[second[k] >> 4] |= bucket;
  }
}

ScanTables build_tables() {
  ScanTables t;
  memset(&t, 0, sizeof t);
  for (int p = 0; p < PH_COUNT; p++) {
    t.first_mask[static_cast<unsigned char>(phrases[p].text[0])] |= PHRASE_BIT(p);
    t.second_mask[static_cast<unsigned char>(phrases[p].text[1])] |= PHRASE_BIT(p);
    size_t head = phrases[p].len < 16 ? phrases[p].len : 16;
    memcpy(t.head[p], phrases[p].text, head);
    t.head_mask[p] = head == 16 ? 0xFFFFu : (1u << head) - 1;
  }
  // The sets scanned on every line come first, so they are found at once.
  build_filter(&t.filters[t.filter_count++], EVERY_LINE_PHRASES);
  build_filter(&t.filters[t.filter_count++], CONNECTED_PHRASES);
#ifdef QUORVEL_X86
  __builtin_cpu_init();  // the tables are built by a static initializer
  t.use_simd = __builtin_cpu_supports("avx2");
#elif defined(QUORVEL_NEON)
  t.use_simd = true;
#endif
  return t;
}

// Built before main runs, so that reading them needs no check on every line.
ScanTables scan_tables = build_tables();

inline ScanTables &tables() { return scan_tables; }

[[maybe_unused]] const PairFilter *filter_for(uint32_t wanted) {
  ScanTables &t = tables();
  if (wanted == EVERY_LINE_PHRASES)
    return &t.filters[0];
  if (wanted == CONNECTED_PHRASES)
    return &t.filters[1];
  for (int i = 2; i < t.filter_count; i++)
    if (t.filters[i].wanted == wanted)
      return &t.filters[i];
  PairFilter *f = &t.filters[t.filter_count < 7 ? t.filter_count++ : 7];
  build_filter(f, wanted);
  return f;
}

// The phrases of the wanted set that may start at s[i], judged by the byte
// pair s[i], s[i + 1].
inline uint32_t pair_candidates(const ScanTables &t, const unsigned char *s, size_t i,
                                uint32_t wanted) {
  return t.first_mask[s[i]] & t.second_mask[s[i + 1]] & wanted;
}

// Whether phrase p stands at s (with room bytes of text from there on, and
// the padding behind them readable).
inline bool phrase_at(const ScanTables &t, const unsigned char *s, size_t room, int p) {
  size_t len = phrases[p].len;
  if (len > room)
    return false;
#ifdef QUORVEL_X86
  __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
  __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.head[p]));
  uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, want)));
  if ((same & t.head_mask[p]) != t.head_mask[p])
    return false;
  return len <= 16 || memcmp(s + 16, phrases[p].text + 16, len - 16) == 0;
#else
  (void)t;
  return memcmp(s, phrases[p].text, len) == 0;
#endif
}

#ifdef QUORVEL_X86
// Bit k of the result is set when s[k], s[k + 1] passes the filter.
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
  __m256i first_lo, first_hi, second_lo, second_hi;
};

VECTOR_TARGET inline FilterVectors filter_vectors(const PairFilter *f) {
  return {table(f->first_lo), table(f->first_hi), table(f->second_lo), table(f->second_hi)};
}

VECTOR_TARGET inline uint32_t pair_hits32(const unsigned char *s, const FilterVectors &f) {
  __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
  __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
  __m256i a = nibble_lookup(v0, f.first_lo, f.first_hi);
  __m256i b = nibble_lookup(v1, f.second_lo, f.second_hi);
  __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(a, b), _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}
#elif defined(QUORVEL_NEON)
// The same filter sixteen bytes at a time: TBL looks the nibbles up.
inline uint8x16_t nibble_lookup(uint8x16_t c, uint8x16_t lo_table, uint8x16_t hi_table) {
  uint8x16_t lo = vqtbl1q_u8(lo_table, vandq_u8(c, vdupq_n_u8(0x0F)));
  uint8x16_t hi = vqtbl1q_u8(hi_table, vshrq_n_u8(c, 4));
  return vandq_u8(lo, hi);
}

struct FilterVectors {
  uint8x16_t first_lo, first_hi, second_lo, second_hi;
};

inline FilterVectors filter_vectors(const PairFilter *f) {
  return {vld1q_u8(f->first_lo), vld1q_u8(f->first_hi), vld1q_u8(f->second_lo),
          vld1q_u8(f->second_hi)};
}

// 0xFF in byte k when s[k], s[k + 1] passes the filter, else 0, then only
// the bit of byte k's place in an eight-bit group, so that adding
// neighbouring bytes packs the answers into a bit mask.
inline uint8x16_t pair_hit_bits16(const unsigned char *s, const FilterVectors &f) {
  static const uint8_t place[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t a = nibble_lookup(vld1q_u8(s), f.first_lo, f.first_hi);
  uint8x16_t b = nibble_lookup(vld1q_u8(s + 1), f.second_lo, f.second_hi);
  return vandq_u8(vtstq_u8(a, b), vld1q_u8(place));
}

inline uint32_t pair_hits32(const unsigned char *s, const FilterVectors &f) {
  uint8x16_t m = vpaddq_u8(pair_hit_bits16(s, f), pair_hit_bits16(s + 16, f));
  m = vpaddq_u8(m, m);
  m = vpaddq_u8(m, m);
  return vgetq_lane_u32(vreinterpretq_u32_u8(m), 0);
}
#endif

#ifdef QUORVEL_VECTOR
// Calls visit(i) for every position whose byte pair passes the filter, in
// order, until visit returns true; returns the position it stopped at or n.
// The zero padding behind s[n - 1] makes no pair, so no hit lies past it.
template <typename Visit>
VECTOR_TARGET size_t visit_pairs_simd(const unsigned char *s, size_t n, const PairFilter *filter,
                                      Visit visit) {
  const FilterVectors f = filter_vectors(filter);
  size_t i = 0;
  // Long texts go 64 bytes at a time, as one mask.
  for (; i + 64 <= n; i += 64) {
    uint64_t bits = pair_hits32(s + i, f) | static_cast<uint64_t>(pair_hits32(s + i + 32, f)) << 32;
    for (; bits != 0; bits &= bits - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctzll(bits));
      if (visit(at))
        return at;
    }
  }
  for (; i < n; i += 32) {
    for (uint32_t bits = pair_hits32(s + i, f); bits != 0; bits &= bits - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
      if (visit(at))
        return at;
    }
  }
  return n;
}
#endif

template <typename Visit>
size_t visit_pairs(const unsigned char *s, size_t n, uint32_t wanted, Visit visit) {
  const ScanTables &t = tables();
#ifdef QUORVEL_VECTOR
  if (t.use_simd)
    return visit_pairs_simd(s, n, filter_for(wanted), visit);
#endif
  for (size_t i = 0; i < n; i++)
    if (pair_candidates(t, s, i, wanted) != 0 && visit(i))
      return i;
  return n;
}

// The three phrases that begin "BINK ", which the normalised tag starts on
// every line: the byte after "BINK " tells which one can stand there.
const uint32_t BINK_PHRASES =
    PHRASE_BIT(PH_BINK_BEGIN) | PHRASE_BIT(PH_BINK_INTRO) | PHRASE_BIT(PH_BINK_SCRIPT);

uint32_t bink_candidate(const unsigned char *s, size_t room) {
  if (room < 10 || memcmp(s, "BINK ", 5) != 0)
    return 0;
  switch (s[5]) {
    case 'b': return PHRASE_BIT(PH_BINK_BEGIN);
    case 'I': return PHRASE_BIT(PH_BINK_INTRO);
    case 'S': return PHRASE_BIT(PH_BINK_SCRIPT);
    default: return 0;
  }
}

// Whether one of the phrases looked for on every line starts at s[i], or
// may start there but runs past the end of the n bytes of data.
bool every_line_phrase_at(const ScanTables &t, const unsigned char *s, size_t i, size_t n) {
  for (uint32_t cand = pair_candidates(t, s, i, EVERY_LINE_PHRASES); cand != 0; cand &= cand - 1) {
    int p = __builtin_ctz(cand);
    if (phrase_at(t, s + i, n - i, p) ||
        (n - i < phrases[p].len && memcmp(s + i, phrases[p].text, n - i) == 0))
      return true;
  }
  return false;
}

// Where the first such phrase starts, given that the pairs up to the last
// byte gave it at offset at (n - 1 for none): a phrase may still start in the
// very last byte, its second byte not yet read.
size_t every_line_phrase_or_end(const ScanTables &t, const unsigned char *s, size_t at, size_t n) {
  if (at < n - 1)
    return at;
  return (t.first_mask[s[n - 1]] & EVERY_LINE_PHRASES) != 0 ? n - 1 : n;
}

}  // namespace

const char *phrase_text(Phrase p) { return phrases[p].text; }

uint32_t scan_phrases(const char *text, size_t n, uint32_t wanted) {
  const ScanTables &t = tables();
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  uint32_t found = 0;
  visit_pairs(s, n, wanted, [&](size_t i) {
    uint32_t cand = pair_candidates(t, s, i, wanted & ~found);
    if (cand & BINK_PHRASES)
      cand = (cand & ~BINK_PHRASES) | (cand & bink_candidate(s + i, n - i));
    for (; cand != 0; cand &= cand - 1) {
      int p = __builtin_ctz(cand);
      if (phrase_at(t, s + i, n - i, p))
        found |= PHRASE_BIT(p);
    }
    return found == wanted;
  });
  return found;
}

const char *find_every_line_phrase(const char *p, const char *end) {
  const ScanTables &t = tables();
  const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
  size_t n = static_cast<size_t>(end - p);
  if (n == 0)
    return end;
  size_t at = visit_pairs(s, n - 1, EVERY_LINE_PHRASES,
                          [&](size_t i) { return every_line_phrase_at(t, s, i, n); });
  return p + every_line_phrase_or_end(t, s, at, n);
}

uint32_t every_line_phrases_of_line(const char *hit, const char *lf, const char *end,
                                    const char **next) {
  const ScanTables &t = tables();
  const unsigned char *s = reinterpret_cast<const unsigned char *>(hit);
  const size_t line = static_cast<size_t>(lf - hit);
  const size_t n = static_cast<size_t>(end - hit);
  uint32_t found = 0;
  size_t at = visit_pairs(s, n - 1, EVERY_LINE_PHRASES, [&](size_t i) {
    if (i >= line)
      return every_line_phrase_at(t, s, i, n);
    for (uint32_t cand = pair_candidates(t, s, i, EVERY_LINE_PHRASES); cand != 0;
         cand &= cand - 1) {
      int p = __builtin_ctz(cand);
      if (phrase_at(t, s + i, line - i, p))
        found |= PHRASE_BIT(p);
    }
    return false;
  });
  *next = hit + every_line_phrase_or_end(t, s, at, n);
  return found;
}

long find_text(const char *s, size_t n, const char *needle, size_t needle_len) {
  if (needle_len == 0)
    return 0;
  for (size_t i = 0; i + needle_len <= n;) {
    const void *hit = memchr(s + i, needle[0], n - needle_len + 1 - i);
    if (hit == nullptr)
      return -1;
    i = static_cast<size_t>(static_cast<const char *>(hit) - s);
    if (memcmp(s + i, needle, needle_len) == 0)
      return static_cast<long>(i);
    i++;
  }
  return -1;
}

void phrase_scan_force_scalar(bool scalar) {
  ScanTables &t = tables();
  t.use_simd = false;
#ifdef QUORVEL_X86
  if (!scalar)
    t.use_simd = __builtin_cpu_supports("avx2");
#elif defined(QUORVEL_NEON)
  t.use_simd = !scalar;
#else
  (void)scalar;
#endif
}
