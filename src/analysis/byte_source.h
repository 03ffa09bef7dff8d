// Where the log's bytes come from: a read function and its context, filled
// in by whoever opened the log (the program's platform edge for a file), or
// bytes in memory handed out at most max_read at a time (0: all at once), as
// a pipe would.
#ifndef QUORVEL_BYTE_SOURCE_H
#define QUORVEL_BYTE_SOURCE_H

#include <cstddef>

struct ByteSource {
  // Bytes read into dst (at most cap), 0 at the end of input, -1 on error.
  long (*read)(void *context, char *dst, size_t cap);
  // Closes the input once it has been read; null when there is nothing to
  // close.
  void (*close)(void *context);
  void *context;
  // The bytes of an in-memory source.
  const char *data;
  size_t size;
  size_t pos;
  size_t max_read;
};

void source_init(ByteSource *source, long (*read)(void *, char *, size_t), void (*close)(void *),
                 void *context);
void source_init_mem(ByteSource *source, const char *data, size_t size, size_t max_read);
// Bytes read into dst (at most cap), 0 at the end of input, -1 on error.
long source_read(ByteSource *source, char *dst, size_t cap);
// Closes the input, if it has anything to close; only once.
void source_close(ByteSource *source);

#endif
