// A keyed hash for tables whose keys come from remote systems: under a key
// drawn at random, addresses chosen in advance cannot be made to collide.
#ifndef QUORVEL_KEYED_HASH_H
#define QUORVEL_KEYED_HASH_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct HashKey {
  uint64_t words[2];
};

// A fresh key from the standard library's random source, mixed with the
// clock in case that source repeats itself from run to run.
HashKey random_hash_key();

// SipHash-1-3 of text under key.
uint64_t keyed_hash(const HashKey &key, std::string_view text);

// A text of at most MAX bytes in a form of fixed size: its bytes, zero after
// its end, and its length in the last byte. Two such texts are equal when
// all their bytes are, which takes no loop and no count of their lengths.
struct ShortText {
  static const size_t MAX = 19;
  unsigned char bytes[MAX + 1];

  // text's first MAX bytes.
  explicit ShortText(std::string_view text);
  size_t length() const { return bytes[MAX]; }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char *>(bytes), length());
  }
  // Whether a zero byte is among the text's own bytes: then fewer of the
  // bytes before the length are not zero than the length counts. All of
  // them are looked at, a fixed number, so that it takes no call.
  bool holds_zero() const {
    size_t not_zero = 0;
    for (size_t i = 0; i < MAX; i++)
      not_zero += bytes[i] != 0;
    return not_zero != length();
  }
  bool operator==(const ShortText &other) const {
    return memcmp(bytes, other.bytes, sizeof bytes) == 0;
  }
};

// A keyed hash of short texts by vector multiply-shift: the text's five
// 32-bit words, each times a 64-bit word of the key, summed with a sixth
// key word; the sum's top 32 bits are the hash. Under a key drawn at random
// this family is strongly universal (any two texts chosen in advance get
// independent, uniform 32-bit hashes, so any of their bits collide no more
// often than by chance), and it costs five multiplications. Pairs are not
// all: texts alike but for a few bytes (consecutive addresses, dates) get
// hashes in regular patterns under some keys, which pile up in an index
// that probes slot after slot. The top 32 bits are therefore mixed by a
// fixed one-to-one function, which keeps any two texts' hashes independent
// and uniform and breaks the patterns up.
class ShortTextHash {
 public:
  explicit ShortTextHash(const HashKey &key);

  uint32_t operator()(const ShortText &text) const {
    uint64_t sum = key_[WORDS];
    for (size_t i = 0; i < WORDS; i++) {
      uint32_t word;
      memcpy(&word, text.bytes + 4 * i, 4);
      sum += key_[i] * word;
    }
    return mixed(static_cast<uint32_t>(sum >> 32));
  }

  // A 32-bit bijection whose every output bit depends on every input bit.
  static uint32_t mixed(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
  }

 private:
  static const size_t WORDS = (ShortText::MAX + 1) / 4;
  uint64_t key_[WORDS + 1];
};

// The same family over a text of at most seven bytes held in one 64-bit
// word (a date and its length): the word's two 32-bit halves, each times a
// key word, summed with a third, the sum's top 32 bits mixed likewise.
// Strongly universal as ShortTextHash is, for two multiplications.
class WordHash {
 public:
  explicit WordHash(const HashKey &key);

  uint32_t operator()(uint64_t word) const {
    const uint64_t sum = key_[2] + key_[0] * (word & 0xffffffffu) + key_[1] * (word >> 32);
    return ShortTextHash::mixed(static_cast<uint32_t>(sum >> 32));
  }

 private:
  uint64_t key_[3];
};

// A keyed hash of 64-bit numbers (a PID, say) by simple tabulation: each of
// the number's eight bytes picks a word from a table of its own, filled
// from the key, and the eight words are xored. Far cheaper than keyed_hash
// of the number's bytes, and as unknown to whoever chose the numbers.
class NumberHash {
 public:
  explicit NumberHash(const HashKey &key);

  uint16_t operator()(uint64_t number) const {
    const auto byte = [number](int i) { return (number >> 8 * i) & 0xff; };
    return static_cast<uint16_t>(table_[0][byte(0)] ^ table_[1][byte(1)] ^ table_[2][byte(2)] ^
                                 table_[3][byte(3)] ^ table_[4][byte(4)] ^ table_[5][byte(5)] ^
                                 table_[6][byte(6)] ^ table_[7][byte(7)]);
  }

 private:
  uint16_t table_[8][256];
};

#endif
