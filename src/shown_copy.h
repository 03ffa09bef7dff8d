// Inside the report's output: log text copied terminal-safe, each byte as
// Output::put_log_text() shows it.
#ifndef QUORVEL_SHOWN_COPY_H
#define QUORVEL_SHOWN_COPY_H

#include <cstddef>

#include "output.h"

// text[0, n) to dst, each byte as it is shown, by the given engine: a
// vector engine that this build lacks copies by the plain rule. A text of
// 16 or more bytes ends with its last sixteen, which overlap those already
// written.
void copy_shown(CopyEngine engine, char *dst, const char *text, size_t n);

#endif
