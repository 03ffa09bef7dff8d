#include "keyed_index.h"

#include <chrono>
#include <random>

uint64_t KeyedIndex::hash(std::string_view text) const {
  return AddressTally::hash(key_.words, text);
}

// From the standard library's random source, mixed with the clock in case
// that source repeats itself from run to run.
void KeyedIndex::draw_key() {
  std::random_device device;
  uint64_t clock =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  for (uint64_t &word : key_.words) {
    uint64_t drawn = device();
    drawn = drawn << 32 ^ device();
    word = drawn ^ clock;
    clock *= 0x9e3779b97f4a7c15u;
  }
}
