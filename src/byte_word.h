// Eight bytes of a line as one number, byte i at bits 8i whatever the
// machine's byte order, so that a few columns are told by one comparison
// with a constant made the same way.
#ifndef QUORVEL_BYTE_WORD_H
#define QUORVEL_BYTE_WORD_H

#include <cstdint>
#include <cstring>

// Whether the machine keeps a number's low byte first; a constant to the
// compiler.
inline bool low_byte_first() {
  const uint16_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 1;
}

// The eight bytes from p, which are all readable.
inline uint64_t word_at(const char *p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  if (low_byte_first())
    return word;
  uint64_t turned = 0;
  for (int i = 0; i < 8; i++, word >>= 8)
    turned = turned << 8 | (word & 0xff);
  return turned;
}

#endif
