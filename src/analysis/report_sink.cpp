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
  out->len = 0;
  return out->error == 0;
}

void sink_put(ReportSink *out, const char *text, size_t len) {
  if (len > SINK_BUFFER_SIZE - out->len) {
    sink_flush(out);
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
  sink_put(out, row, static_cast<size_t>(n) < sizeof row ? static_cast<size_t>(n) : sizeof row - 1);
}

static bool is_unsafe_byte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

#ifdef __SSE2__
// Bit k: byte k of the 16 at text must not reach the terminal.
static unsigned unsafe_bits16(const char *text) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(0x1F)), c);
  const __m128i tab = _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'));
  const __m128i del = _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(tab, control), del)));
}
#endif

// Position of the first byte that must not reach the terminal, or len.
static size_t first_unsafe(const char *text, size_t len) {
  size_t i = 0;
#ifdef __SSE2__
  if (len >= 16) {
    for (; i + 16 <= len; i += 16)
      if (unsigned bad = unsafe_bits16(text + i))
        return i + static_cast<size_t>(__builtin_ctz(bad));
    // The last bytes as the final 16, which overlap those already seen.
    if (i < len) {
      unsigned bad = unsafe_bits16(text + len - 16) >> (16 - (len - i));
      return bad != 0 ? i + static_cast<size_t>(__builtin_ctz(bad)) : len;
    }
    return len;
  }
#endif
  for (; i < len; i++)
    if (is_unsafe_byte(static_cast<unsigned char>(text[i])))
      return i;
  return len;
}

void sink_put_log_text(ReportSink *out, const char *text, size_t len) {
  for (;;) {
    size_t safe = first_unsafe(text, len);
    sink_put(out, text, safe);
    if (safe == len)
      return;
    sink_put(out, "?", 1);
    text += safe + 1;
    len -= safe + 1;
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
  sink_flush(out);
  if (out->error == 0)
    out->error = out->write_name(out->context, name);
}
