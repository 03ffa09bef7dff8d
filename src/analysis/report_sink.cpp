/*
 * Bytes gather in the sink's buffer and reach its write function, in the order they were put, when
 * the buffer runs out of room or is flushed. Text from the log is filtered on its way into the
 * buffer, while the program's own texts are copied as they are. The first error stays in the sink
 * and stops later writes, so a caller can go on putting text and check once at the end. That end
 * needs a flush, or the last bytes stay in the buffer.
 */
#include "analysis/report_sink.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static int append_to_string(void *context, const char *data, size_t len) {
  static_cast<std::string *>(context)->append(data, len);
  return 0;
}

// The name writer is cleared here, so a caller that wants one sets it after this call.
void sink_init(ReportSink *out, int (*write)(void *, const char *, size_t), void *context) {
  out->write = write;
  out->write_name = nullptr;
  out->context = context;
  out->error = 0;
  out->len = 0;
}

void sink_init_mem(ReportSink *out, std::string *mem) { sink_init(out, append_to_string, mem); }

static void write_all(ReportSink *out, const char *data, size_t len) {
  if (out->error != 0 || len == 0)
    return;  // the report is already incomplete; nothing more goes out
  out->error = out->write(out->context, data, len);
}

bool sink_flush(ReportSink *out) {
  write_all(out, out->buf, out->len);
  // The buffer is emptied even after a failed write, because sink_put and sink_put_log_text count
  // on having the whole buffer free after a flush.
  out->len = 0;
  return out->error == 0;
}

void sink_put(ReportSink *out, const char *text, size_t len) {
  if (len > SINK_BUFFER_SIZE - out->len) {
    sink_flush(out);
    // A text that would fill the buffer goes straight to the write function; the flush above keeps
    // it behind the earlier bytes.
    if (len >= SINK_BUFFER_SIZE) {
      write_all(out, text, len);
      return;
    }
  }
  memcpy(out->buf + out->len, text, len);
  out->len += len;
}

void sink_puts(ReportSink *out, const char *text) { sink_put(out, text, strlen(text)); }

void sink_printf(ReportSink *out, const char *format, ...) {
  char row[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(row, sizeof row, format, args);
  va_end(args);
  if (n < 0)
    return;
  // vsnprintf returns the full length even when the row was cut, so a 600-byte result puts the 511
  // bytes that row holds.
  sink_put(out, row, static_cast<size_t>(n) < sizeof row ? static_cast<size_t>(n) : sizeof row - 1);
}

static bool is_unsafe_byte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// How each byte is shown: itself, or "?".
struct ShownBytes {
  char of[256];
};

static ShownBytes shown_bytes() {
  ShownBytes t;
  for (int c = 0; c < 256; c++)
    t.of[c] = is_unsafe_byte(static_cast<unsigned char>(c)) ? '?' : static_cast<char>(c);
  return t;
}

static const ShownBytes shown = shown_bytes();

// Writes text[0, n) to dst with every byte that must not reach the terminal
// shown as "?".
static void copy_shown_scalar(char *dst, const char *text, size_t n) {
  for (size_t i = 0; i < n; i++)
    dst[i] = shown.of[static_cast<unsigned char>(text[i])];
}

#ifdef __SSE2__
// The same for 16 bytes at once.
static void copy_shown16(char *dst, const char *text) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  // The unsigned minimum with 0x1F leaves a byte unchanged only if it is at most 0x1F. 0x1B stays
  // and is marked; 0xC4 becomes 0x1F and is not. A signed comparison would take 0xC4 for a
  // negative number and mark it too.
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(0x1F)), c);
  const __m128i tab = _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'));
  const __m128i del = _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F));
  const __m128i bad = _mm_or_si128(_mm_andnot_si128(tab, control), del);
  const __m128i result =
      _mm_or_si128(_mm_and_si128(bad, _mm_set1_epi8('?')), _mm_andnot_si128(bad, c));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), result);
}
#endif

static void copy_shown(char *dst, const char *text, size_t n) {
#ifdef __SSE2__
  // With n = 20 the blocks cover bytes 0-15 and then 4-19. Both are read from text, so the shared
  // bytes get the same values twice. Below 16 the final block would start before dst.
  if (n >= 16) {
    for (size_t i = 0; i + 16 <= n; i += 16)
      copy_shown16(dst + i, text + i);
    // The last bytes as the final 16, which overlap those already written.
    copy_shown16(dst + n - 16, text + n - 16);
    return;
  }
#endif
  copy_shown_scalar(dst, text, n);
}

void sink_put_log_text(ReportSink *out, const char *text, size_t len) {
  while (len > 0) {
    if (out->len == SINK_BUFFER_SIZE)
      sink_flush(out);
    // With 65530 bytes waiting, a 10-byte text goes in as 6 bytes, then 4 after a flush.
    size_t n = SINK_BUFFER_SIZE - out->len < len ? SINK_BUFFER_SIZE - out->len : len;
    copy_shown(out->buf + out->len, text, n);
    out->len += n;
    text += n;
    len -= n;
  }
}

void sink_puts_log_text(ReportSink *out, const char *text) {
  sink_put_log_text(out, text, strlen(text));
}

void sink_put_name(ReportSink *out, const char *name) {
  if (out->write_name == nullptr) {
    sink_puts(out, name);
    return;
  }
  // The name writer bypasses the buffer, so earlier text must go out first.
  sink_flush(out);
  if (out->error == 0)
    out->error = out->write_name(out->context, name);
}
