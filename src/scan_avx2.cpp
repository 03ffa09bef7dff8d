// The vector engine on x86-64: 64 bytes marked with AVX2, two 32-byte
// vectors at a time, the byte pairs judged by the pair filter.
#if defined(__x86_64__)
#include <immintrin.h>

#include "scan_engines.h"

#define AVX2_TARGET __attribute__((target("avx2")))

namespace {

AVX2_TARGET inline __m256i nibble_lookup(__m256i c, __m256i lo_table, __m256i hi_table) {
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i lo = _mm256_shuffle_epi8(lo_table, _mm256_and_si256(c, low_nibble));
  __m256i hi = _mm256_shuffle_epi8(hi_table, _mm256_and_si256(_mm256_srli_epi16(c, 4), low_nibble));
  return _mm256_and_si256(lo, hi);
}

// A 16-byte table in both halves of a vector.
AVX2_TARGET inline __m256i table(const unsigned char *t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
}

// The top bits of the bytes of two vectors, low one first.
AVX2_TARGET inline uint64_t bits(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// Bit k is set when byte k of either vector has one of the buckets: a byte
// with any bit set reaches 0x80 when 0x7F is added (saturating), and only
// such a one.
AVX2_TARGET inline uint64_t bucket_bits(__m256i low, __m256i high, __m256i buckets) {
  const __m256i to_top = _mm256_set1_epi8(0x7F);
  return bits(_mm256_adds_epu8(_mm256_and_si256(low, buckets), to_top),
              _mm256_adds_epu8(_mm256_and_si256(high, buckets), to_top));
}

class Avx2Chunker {
 public:
  AVX2_TARGET Avx2Chunker()
      : first_lo_(table(FILTER.first_lo)),
        first_hi_(table(FILTER.first_hi)),
        second_lo_(table(FILTER.second_lo)),
        second_hi_(table(FILTER.second_hi)),
        least_(_mm256_set1_epi8(-1)) {}

  // Each of the 64 bytes is loaded once (a store of marks in between would
  // make the compiler load them again, as the marks might overlap the text).
  AVX2_TARGET ChunkMarks chunk(const unsigned char *s) {
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
    __m256i lo_next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
    __m256i hi_next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 33));
    __m256i pairs_lo = _mm256_and_si256(nibble_lookup(lo, first_lo_, first_hi_),
                                        nibble_lookup(lo_next, second_lo_, second_hi_));
    __m256i pairs_hi = _mm256_and_si256(nibble_lookup(hi, first_lo_, first_hi_),
                                        nibble_lookup(hi_next, second_lo_, second_hi_));
    const __m256i line_feed = _mm256_set1_epi8('\n'), colon = _mm256_set1_epi8(':');
    least_ = _mm256_min_epu8(least_, _mm256_min_epu8(lo, hi));
    ChunkMarks m;
    m.line_feeds = bits(_mm256_cmpeq_epi8(lo, line_feed), _mm256_cmpeq_epi8(hi, line_feed));
    m.colons = bits(_mm256_cmpeq_epi8(lo, colon), _mm256_cmpeq_epi8(hi, colon));
    m.every_line_starts = bucket_bits(pairs_lo, pairs_hi, _mm256_set1_epi8(EVERY_LINE_BUCKETS));
    m.phrase_starts = bucket_bits(pairs_lo, pairs_hi, _mm256_set1_epi8(-1));
    return m;
  }

  AVX2_TARGET bool saw_zero() const {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(least_, _mm256_setzero_si256())) != 0;
  }

 private:
  __m256i first_lo_, first_hi_, second_lo_, second_hi_;
  __m256i least_;  // the smallest byte seen in each place
};

}  // namespace

__attribute__((target("avx2"), flatten)) bool mark_vector(const unsigned char *s, size_t n,
                                                          const PhraseScanner::Marks &marks) {
  Avx2Chunker chunker;
  return mark_chunks(chunker, s, n, marks);
}
#endif
