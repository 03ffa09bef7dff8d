#include "keyed_hash.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <random>

namespace {

uint64_t rotate(uint64_t x, int by) { return x << by | x >> (64 - by); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotate(v1, 13) ^ v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotate(v1, 17) ^ v2;
    v2 = rotate(v2, 32);
  }

  void compress(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Eight bytes as a little-endian number, whatever the machine's byte order.
uint64_t load_word(const unsigned char *p) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; i--)
    word = word << 8 | p[i];
  return word;
}

// The last len % 8 bytes at p as a little-endian number: byte i of them at
// bits 8i.
uint64_t load_rest(const unsigned char *p, size_t len) {
  uint64_t word = 0;
  for (size_t i = len & ~static_cast<size_t>(7); i < len; i++)
    word |= static_cast<uint64_t>(p[i]) << (8 * (i & 7));
  return word;
}

}  // namespace

HashKey random_hash_key() {
  std::random_device device;
  uint64_t clock =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  HashKey key;
  for (uint64_t &word : key.words) {
    word = static_cast<uint64_t>(device()) << 32 ^ device() ^ clock;
    clock *= 0x9e3779b97f4a7c15u;
  }
  return key;
}

uint64_t keyed_hash(const HashKey &key, std::string_view text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t len = text.size();
  const uint64_t k0 = key.words[0], k1 = key.words[1];
  SipState s = {k0 ^ 0x736f6d6570736575u, k1 ^ 0x646f72616e646f6du, k0 ^ 0x6c7967656e657261u,
                k1 ^ 0x7465646279746573u};
  const size_t whole = len & ~static_cast<size_t>(7);
  for (size_t i = 0; i < whole; i += 8)
    s.compress(load_word(p + i));
  // The last word: the bytes left over, and the length in its top byte.
  s.compress(load_rest(p, len) | static_cast<uint64_t>(len) << 56);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

ShortText::ShortText(std::string_view text) : bytes{} {
  const size_t length = text.size() < MAX ? text.size() : MAX;
  if (length != 0)
    memcpy(bytes, text.data(), length);
  bytes[MAX] = static_cast<unsigned char>(length);
}

ShortTextHash::ShortTextHash(const HashKey &key) {
  // Each word is the keyed hash of its place: as unknown as the key.
  for (size_t place = 0; place <= WORDS; place++) {
    const char text[2] = {'w', static_cast<char>(place)};
    key_[place] = keyed_hash(key, std::string_view(text, 2));
  }
}

WordHash::WordHash(const HashKey &key) {
  // Each word is the keyed hash of its place, apart from ShortTextHash's.
  for (size_t place = 0; place < 3; place++) {
    const char text[2] = {'d', static_cast<char>(place)};
    key_[place] = keyed_hash(key, std::string_view(text, 2));
  }
}

NumberHash::NumberHash(const HashKey &key) {
  // Each word is the keyed hash of its byte's place and value.
  for (int place = 0; place < 8; place++)
    for (int value = 0; value < 256; value++) {
      const char text[2] = {static_cast<char>(place), static_cast<char>(value)};
      table_[place][value] = static_cast<uint16_t>(keyed_hash(key, std::string_view(text, 2)));
    }
}
