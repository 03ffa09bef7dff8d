// The wide engine on x86-64: the vector engine's marks from one 64-byte
// AVX-512BW vector a chunk, its comparisons straight into 64-bit masks.
#if defined(__x86_64__)
#include <immintrin.h>

#include "scan_engines.h"

// The instruction sets are enabled function by function, so the file builds without AVX-512 flags.
// The helpers carry the same set as mark_wide(), which lets them be inlined into it.
#define AVX512_TARGET __attribute__((target("avx2,avx512f,avx512bw")))

namespace {

// A 16-byte table in each quarter of a vector.
AVX512_TARGET inline __m512i table(const unsigned char *t) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF,
                                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
}

AVX512_TARGET inline __m512i nibble_lookup(__m512i c, __m512i lo_table, __m512i hi_table) {
  const __m512i low_nibble = _mm512_set1_epi8(0x0F);
  __m512i lo = _mm512_shuffle_epi8(lo_table, _mm512_and_si512(c, low_nibble));
  // There is no shift by bytes, so 16-bit lanes are shifted and the mask drops the four bits that
  // came in from the neighbouring byte. Left in, they could set an index's top bit, for which the
  // shuffle gives 0.
  __m512i hi = _mm512_shuffle_epi8(hi_table, _mm512_and_si512(_mm512_srli_epi16(c, 4), low_nibble));
  // A bucket's bit survives only if both nibbles allow it: for 'R', 0x52, entry 2 of lo_table and
  // entry 5 of hi_table must both hold it.
  return _mm512_and_si512(lo, hi);
}

class Avx512Chunker {
 public:
  AVX512_TARGET Avx512Chunker()
      : first_lo_(table(FILTER.first_lo)),
        first_hi_(table(FILTER.first_hi)),
        second_lo_(table(FILTER.second_lo)),
        second_hi_(table(FILTER.second_hi)),
        least_(_mm512_set1_epi8(-1)) {}

  AVX512_TARGET ChunkMarks chunk(const unsigned char *s) {
    __m512i text = _mm512_loadu_si512(s);
    // The byte in place 63 is paired with s[64], so a chunk reads 65 bytes.
    __m512i next = _mm512_loadu_si512(s + 1);
    least_ = _mm512_min_epu8(least_, text);
    __m512i pairs = _mm512_and_si512(nibble_lookup(text, first_lo_, first_hi_),
                                     nibble_lookup(next, second_lo_, second_hi_));
    ChunkMarks m;
    m.line_feeds = _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8('\n'));
    m.colons = _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8(':'));
    m.every_line_starts = _mm512_test_epi8_mask(pairs, _mm512_set1_epi8(EVERY_LINE_BUCKETS));
    m.phrase_starts = _mm512_test_epi8_mask(pairs, pairs);
    return m;
  }

  AVX512_TARGET bool saw_zero() const {
    return _mm512_cmpeq_epi8_mask(least_, _mm512_setzero_si512()) != 0;
  }

 private:
  __m512i first_lo_, first_hi_, second_lo_, second_hi_;
  __m512i least_;  // the smallest byte seen in each place
};

}  // namespace

__attribute__((target("avx2,avx512f,avx512bw"), flatten)) bool mark_wide(
    const unsigned char *s, size_t n, const PhraseScanner::Marks &marks) {
  Avx512Chunker chunker;
  return mark_chunks(chunker, s, n, marks);
}
#endif
