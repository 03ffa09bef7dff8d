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

#endif
