// The vector engine on 64-bit ARM, which always has NEON: 64 bytes marked
// in four 16-byte vectors, the byte pairs judged by the pair filter.
#if defined(__aarch64__)
#include <arm_neon.h>

#include "scan_engines.h"

namespace {

inline uint8x16_t nibble_lookup(uint8x16_t c, uint8x16_t lo_table, uint8x16_t hi_table) {
  uint8x16_t lo = vqtbl1q_u8(lo_table, vandq_u8(c, vdupq_n_u8(0x0F)));
  uint8x16_t hi = vqtbl1q_u8(hi_table, vshrq_n_u8(c, 4));
  return vandq_u8(lo, hi);
}

// Four vectors of 0xFF or 0 in each byte to 64 bits: the bit of each byte's
// place in an eight-bit group, then neighbouring bytes added together.
inline uint64_t bits(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3) {
  static const uint8_t place[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t p = vld1q_u8(place);
  uint8x16_t m = vpaddq_u8(vpaddq_u8(vandq_u8(m0, p), vandq_u8(m1, p)),
                           vpaddq_u8(vandq_u8(m2, p), vandq_u8(m3, p)));
  m = vpaddq_u8(m, m);
  return vgetq_lane_u64(vreinterpretq_u64_u8(m), 0);
}

class NeonChunker {
 public:
  ChunkMarks chunk(const unsigned char *s) {
    uint8x16_t text[4], pairs[4];
    for (int k = 0; k < 4; k++) {
      text[k] = vld1q_u8(s + 16 * k);
      pairs[k] = vandq_u8(nibble_lookup(text[k], first_lo_, first_hi_),
                          nibble_lookup(vld1q_u8(s + 16 * k + 1), second_lo_, second_hi_));
    }
    least_ = vminq_u8(least_, vminq_u8(vminq_u8(text[0], text[1]), vminq_u8(text[2], text[3])));
    const uint8x16_t line_feed = vdupq_n_u8('\n'), colon = vdupq_n_u8(':');
    const uint8x16_t every_line = vdupq_n_u8(EVERY_LINE_BUCKETS);
    ChunkMarks m;
    m.line_feeds = bits(vceqq_u8(text[0], line_feed), vceqq_u8(text[1], line_feed),
                        vceqq_u8(text[2], line_feed), vceqq_u8(text[3], line_feed));
    m.colons = bits(vceqq_u8(text[0], colon), vceqq_u8(text[1], colon), vceqq_u8(text[2], colon),
                    vceqq_u8(text[3], colon));
    m.every_line_starts = bits(vtstq_u8(pairs[0], every_line), vtstq_u8(pairs[1], every_line),
                               vtstq_u8(pairs[2], every_line), vtstq_u8(pairs[3], every_line));
    m.phrase_starts = bits(vtstq_u8(pairs[0], pairs[0]), vtstq_u8(pairs[1], pairs[1]),
                           vtstq_u8(pairs[2], pairs[2]), vtstq_u8(pairs[3], pairs[3]));
    return m;
  }

  bool saw_zero() const { return vminvq_u8(least_) == 0; }

 private:
  uint8x16_t first_lo_ = vld1q_u8(FILTER.first_lo), first_hi_ = vld1q_u8(FILTER.first_hi);
  uint8x16_t second_lo_ = vld1q_u8(FILTER.second_lo), second_hi_ = vld1q_u8(FILTER.second_hi);
  uint8x16_t least_ = vdupq_n_u8(0xFF);  // the smallest byte seen in each place
};

}  // namespace

bool mark_vector(const unsigned char *s, size_t n, const PhraseScanner::Marks &marks) {
  NeonChunker chunker;
  return mark_chunks(chunker, s, n, marks);
}
#endif
