// The terminal-safe copy of log text: the plain rule through a table, and
// the same rule sixteen bytes at a time with SSE2 (x86-64) or NEON (64-bit
// ARM).
#include "shown_copy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUORVEL_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define QUORVEL_NEON 1
#endif

namespace {

constexpr bool is_unsafe_byte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// How each byte is shown: itself, or "?".
struct ShownBytes {
  char of[256];
};

constexpr ShownBytes shown_bytes() {
  ShownBytes t{};
  for (int c = 0; c < 256; c++)
    t.of[c] = is_unsafe_byte(static_cast<unsigned char>(c)) ? '?' : static_cast<char>(c);
  return t;
}

constexpr ShownBytes SHOWN = shown_bytes();

// The plain rule: text[0, n) to dst, each byte as it is shown.
void copy_shown_scalar(char *dst, const char *text, size_t n) {
  for (size_t i = 0; i < n; i++)
    dst[i] = SHOWN.of[static_cast<unsigned char>(text[i])];
}

#if defined(QUORVEL_SSE2)
void copy_shown16(char *dst, const char *text) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(0x1F)), c);
  const __m128i tab = _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'));
  const __m128i del = _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F));
  const __m128i bad = _mm_or_si128(_mm_andnot_si128(tab, control), del);
  const __m128i result =
      _mm_or_si128(_mm_and_si128(bad, _mm_set1_epi8('?')), _mm_andnot_si128(bad, c));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), result);
}
#elif defined(QUORVEL_NEON)
void copy_shown16(char *dst, const char *text) {
  const uint8x16_t c = vld1q_u8(reinterpret_cast<const uint8_t *>(text));
  const uint8x16_t control =
      vandq_u8(vcltq_u8(c, vdupq_n_u8(0x20)), vmvnq_u8(vceqq_u8(c, vdupq_n_u8('\t'))));
  const uint8x16_t bad = vorrq_u8(control, vceqq_u8(c, vdupq_n_u8(0x7F)));
  vst1q_u8(reinterpret_cast<uint8_t *>(dst), vbslq_u8(bad, vdupq_n_u8('?'), c));
}
#endif

}  // namespace

void copy_shown(CopyEngine engine, char *dst, const char *text, size_t n) {
#if defined(QUORVEL_SSE2) || defined(QUORVEL_NEON)
  if (engine == CopyEngine::VECTOR && n >= 16) {
    for (size_t i = 0; i + 16 <= n; i += 16)
      copy_shown16(dst + i, text + i);
    copy_shown16(dst + n - 16, text + n - 16);
    return;
  }
#else
  (void)engine;
#endif
  copy_shown_scalar(dst, text, n);
}

CopyEngine fastest_copy_engine() {
#if defined(QUORVEL_SSE2) || defined(QUORVEL_NEON)
  return CopyEngine::VECTOR;
#else
  return CopyEngine::SCALAR;
#endif
}
