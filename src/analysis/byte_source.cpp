/*
 * Reads and closes a log through the function pointers set at initialisation, with a built-in
 * reader that copies from memory.
 */
#include "analysis/byte_source.h"

#include <cstring>

namespace {

long memory_read(void *context, char *dst, size_t cap) {
  ByteSource *source = static_cast<ByteSource *>(context);
  size_t n = source->size - source->pos;
  if (n > cap)
    n = cap;
  // With 10 bytes, max_read 4 and a larger cap, successive reads return 4, 4, 2, then 0.
  if (source->max_read != 0 && n > source->max_read)
    n = source->max_read;
  memcpy(dst, source->data + source->pos, n);
  source->pos += n;
  return static_cast<long>(n);
}

}  // namespace

void source_init(ByteSource *source, long (*read)(void *, char *, size_t), void (*close)(void *),
                 void *context) {
  memset(source, 0, sizeof *source);
  source->read = read;
  source->close = close;
  source->context = context;
}

void source_init_mem(ByteSource *source, const char *data, size_t size, size_t max_read) {
  // The source is its own context, so it must not move while in use; this call zeroes the fields
  // set below.
  source_init(source, memory_read, nullptr, source);
  source->data = data;
  source->size = size;
  source->max_read = max_read;
}

long source_read(ByteSource *source, char *dst, size_t cap) {
  return source->read(source->context, dst, cap);
}

void source_close(ByteSource *source) {
  if (source->close != nullptr)
    source->close(source->context);
  // Makes a repeated close do nothing.
  source->close = nullptr;
}
