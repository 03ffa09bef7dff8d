// An index of a table's rows by their text (an address, a date): open
// addressing over slots, each a row's number + 1 (0 while free) and the low
// 32 bits of its text's hash, placed by that keyed hash. A lookup reads
// another row only where the hashes agree, nearly never, and the index
// grows without hashing its rows again. The key is drawn afresh for every
// index, so that texts chosen to collide under a fixed hash cannot make
// every lookup walk a long run of slots.
#ifndef QUORVEL_KEYED_INDEX_H
#define QUORVEL_KEYED_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "keyed_hash.h"

class KeyedIndex {
 public:
  // The key is drawn when the first row is added.
  KeyedIndex() = default;
  // The key is the one given, drawn by the caller.
  explicit KeyedIndex(const HashKey &key) : key_(key), keyed_(true) {}

  // The number of the row whose text is text, where the table has rows
  // rows and has_text(n) tells whether row n's text is text. If no row has
  // it, returns rows: the caller then appends that row, with that text.
  template <typename HasText>
  uint32_t find_or_add(std::string_view text, uint32_t rows, HasText has_text) {
    if ((static_cast<size_t>(rows) + 1) * 2 > slots_.size())  // at most half the slots taken
      grow();
    const uint32_t low_hash = static_cast<uint32_t>(hash(text));
    Slot *slot = probe(
        low_hash, [&](const Slot &s) { return s.low_hash == low_hash && has_text(s.row - 1); });
    if (slot->row == 0)
      *slot = Slot{rows + 1, low_hash};
    return slot->row - 1;
  }

 private:
  friend struct TableProbes;  // the tests' count of the index's work

  // The index's hash of text: the address tally's, under this index's key.
  uint64_t hash(std::string_view text) const;
  void draw_key();

  struct Slot {
    uint32_t row;  // the row's number + 1, 0 while the slot is free
    uint32_t low_hash;
  };

  // The first slot from the hash's home that is free or that is_it takes;
  // every slot looked at is counted.
  template <typename IsIt>
  Slot *probe(uint32_t low_hash, IsIt is_it) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = low_hash & mask;; i = (i + 1) & mask) {
      probes_++;
      Slot &slot = slots_[i];
      if (slot.row == 0 || is_it(slot))
        return &slot;
    }
  }

  // Twice the slots (1024 at first), every row placed again by the hash its
  // slot keeps.
  void grow() {
    if (slots_.empty() && !keyed_)
      draw_key();
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0});
    old.swap(slots_);
    for (const Slot &slot : old)
      if (slot.row != 0)
        *probe(slot.low_hash, [](const Slot &) { return false; }) = slot;
  }
  std::vector<Slot> slots_;
  HashKey key_ = {{0, 0}};
  bool keyed_ = false;
  uint64_t probes_ = 0;
};

#endif
