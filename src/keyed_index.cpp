/*
 * Doubles the slot table and rehomes its rows, so that probes still end at free slots.
 */
#include "keyed_index.h"

KeyedIndex::KeyedIndex() : KeyedIndex(random_hash_key()) {}

void KeyedIndex::grow() {
  std::vector<Slot> old_slots(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0});
  old_slots.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot &slot : old_slots) {
    if (slot.row == 0)
      continue;
    // Hash 1029 has home 5 among 1024 slots, but 1029 among 2048.
    size_t i = slot.hash & mask;
    while (slots_[i].row != 0)
      i = (i + 1) & mask;
    slots_[i] = slot;
  }
}
