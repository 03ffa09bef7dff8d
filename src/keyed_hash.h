// A keyed hash for tables whose keys come from remote systems: under a key
// drawn at random, addresses chosen in advance cannot be made to collide.
#ifndef QUORVEL_KEYED_HASH_H
#define QUORVEL_KEYED_HASH_H

#include <cstdint>
#include <string_view>

struct HashKey {
  uint64_t words[2];
};

// A fresh key from the standard library's random source, mixed with the
// clock in case that source repeats itself from run to run.
HashKey random_hash_key();

// SipHash-1-3 of text under key.
uint64_t keyed_hash(const HashKey &key, std::string_view text);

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
