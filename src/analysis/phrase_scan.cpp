#include "analysis/phrase_scan.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_HAVE_AVX2 1
#endif

namespace {

struct PhraseText {
  const char *text;
  size_t len;
};

#define PHRASE(s) {s, sizeof(s) - 1}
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

// The distinct leading byte pairs of a set of phrases, for the vector filter.
struct PairFilter {
  uint32_t wanted;
  int count;
  unsigned char first[PH_COUNT];
  unsigned char second[PH_COUNT];
};

struct ScanTables {
  uint32_t first_mask[256];   // phrases whose first byte is the index
  uint32_t second_mask[256];  // phrases whose second byte is the index
  PairFilter filters[8];      // filters built so far, one per wanted set
  int filter_count;
  bool use_simd;
};

ScanTables build_tables() {
  ScanTables t;
  memset(&t, 0, sizeof t);
  for (int p = 0; p < PH_COUNT; p++) {
    t.first_mask[static_cast<unsigned char>(phrases[p].text[0])] |= PHRASE_BIT(p);
    t.second_mask[static_cast<unsigned char>(phrases[p].text[1])] |= PHRASE_BIT(p);
  }
#ifdef QUORVEL_HAVE_AVX2
  t.use_simd = __builtin_cpu_supports("avx2");
#endif
  return t;
}

ScanTables &tables() {
  static ScanTables t = build_tables();
  return t;
}

const PairFilter *filter_for(uint32_t wanted) {
  ScanTables &t = tables();
  for (int i = 0; i < t.filter_count; i++)
    if (t.filters[i].wanted == wanted)
      return &t.filters[i];
  PairFilter *f = &t.filters[t.filter_count < 7 ? t.filter_count++ : 7];
  f->wanted = wanted;
  f->count = 0;
  for (int p = 0; p < PH_COUNT; p++) {
    if (!(wanted & PHRASE_BIT(p)))
      continue;
    unsigned char a = static_cast<unsigned char>(phrases[p].text[0]);
    unsigned char b = static_cast<unsigned char>(phrases[p].text[1]);
    bool seen = false;
    for (int k = 0; k < f->count; k++)
      seen = seen || (f->first[k] == a && f->second[k] == b);
    if (!seen) {
      f->first[f->count] = a;
      f->second[f->count] = b;
      f->count++;
    }
  }
  return f;
}

// The phrases of the wanted set that may start at s[i], judged by the byte
// pair s[i], s[i + 1] (the second byte taken as 0 at the end of the text).
inline uint32_t pair_candidates(const ScanTables &t, const unsigned char *s, size_t n, size_t i,
                                uint32_t wanted) {
  unsigned char second = i + 1 < n ? s[i + 1] : 0;
  return t.first_mask[s[i]] & t.second_mask[second] & wanted;
}

#ifdef QUORVEL_HAVE_AVX2
// Bit k of the result is set when s[k], s[k + 1] is one of the filter's pairs.
__attribute__((target("avx2"))) inline uint32_t pair_hits32(const unsigned char *s,
                                                            const PairFilter *f) {
  __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
  __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
  __m256i hits = _mm256_setzero_si256();
  for (int k = 0; k < f->count; k++) {
    __m256i a = _mm256_cmpeq_epi8(v0, _mm256_set1_epi8(static_cast<char>(f->first[k])));
    __m256i b = _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(static_cast<char>(f->second[k])));
    hits = _mm256_or_si256(hits, _mm256_and_si256(a, b));
  }
  return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
}

// Calls visit(i) for every position whose byte pair passes the filter, in
// order, until visit returns true; returns the position it stopped at or n.
template <typename Visit>
__attribute__((target("avx2"))) size_t visit_pairs_simd(const unsigned char *s, size_t n,
                                                        const PairFilter *f, Visit visit) {
  size_t i = 0;
  for (; i + 33 <= n; i += 32) {
    for (uint32_t bits = pair_hits32(s + i, f); bits != 0; bits &= bits - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
      if (visit(at))
        return at;
    }
  }
  // The last bytes go through the same filter from a zero-padded copy; no
  // phrase holds a zero byte, so the padding adds no hit.
  unsigned char tail[64] = {0};
  memcpy(tail, s + i, n - i);
  uint32_t bits = pair_hits32(tail, f);
  if (n - i < 32)
    bits &= (1u << (n - i)) - 1;
  for (; bits != 0; bits &= bits - 1) {
    size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
    if (visit(at))
      return at;
  }
  return n;
}
#endif

template <typename Visit>
size_t visit_pairs(const unsigned char *s, size_t n, uint32_t wanted, Visit visit) {
  const ScanTables &t = tables();
#ifdef QUORVEL_HAVE_AVX2
  if (t.use_simd)
    return visit_pairs_simd(s, n, filter_for(wanted), visit);
#endif
  for (size_t i = 0; i + 1 < n; i++)
    if (pair_candidates(t, s, n, i, wanted) != 0 && visit(i))
      return i;
  return n;
}

}  // namespace

const char *phrase_text(Phrase p) { return phrases[p].text; }
size_t phrase_length(Phrase p) { return phrases[p].len; }

uint32_t scan_phrases(const char *text, size_t n, uint32_t wanted) {
  const ScanTables &t = tables();
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  uint32_t found = 0;
  visit_pairs(s, n, wanted, [&](size_t i) {
    for (uint32_t cand = pair_candidates(t, s, n, i, wanted & ~found); cand != 0;
         cand &= cand - 1) {
      int p = __builtin_ctz(cand);
      if (phrases[p].len <= n - i && memcmp(s + i, phrases[p].text, phrases[p].len) == 0)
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
  size_t at = visit_pairs(s, n, EVERY_LINE_PHRASES, [&](size_t i) {
    for (uint32_t cand = pair_candidates(t, s, n, i, EVERY_LINE_PHRASES); cand != 0;
         cand &= cand - 1) {
      const PhraseText &ph = phrases[__builtin_ctz(cand)];
      size_t room = n - i < ph.len ? n - i : ph.len;
      if (memcmp(s + i, ph.text, room) == 0)
        return true;  // the phrase, or its start cut off by the end of the data
    }
    return false;
  });
  if (at < n)
    return p + at;
  // A phrase may start in the very last byte, its second byte not yet read.
  if (t.first_mask[s[n - 1]] & EVERY_LINE_PHRASES)
    return end - 1;
  return end;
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
#ifdef QUORVEL_HAVE_AVX2
  if (!scalar)
    t.use_simd = __builtin_cpu_supports("avx2");
#else
  (void)scalar;
#endif
}
