// An index of a table's rows by their text (an address, a date): open
// addressing over 32-bit slots, each a row's number + 1 (0 while free),
// placed by a keyed hash of the text. The key is drawn afresh for every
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
  // rows and text_of(n) is row n's text. If no row has it, returns rows:
  // the caller then appends that row, with that text.
  template <typename TextOf>
  uint32_t find_or_add(std::string_view text, uint32_t rows, TextOf text_of) {
    return find_or_add(text, rows, text_of, [&](uint32_t row) { return text_of(row) == text; });
  }
  // The same, where has_text(n) tells whether row n's text is text, in a
  // way of the table's own.
  template <typename TextOf, typename HasText>
  uint32_t find_or_add(std::string_view text, uint32_t rows, TextOf text_of, HasText has_text) {
    if ((static_cast<size_t>(rows) + 1) * 2 > slots_.size())  // at most half the slots taken
      grow(rows, text_of);
    uint32_t *slot = probe(hash(text), has_text);
    if (*slot == 0)
      *slot = rows + 1;
    return *slot - 1;
  }

 private:
  friend struct TableProbes;  // the tests' count of the index's work

  // The index's hash of text: keyed_hash, under this index's key.
  uint64_t hash(std::string_view text) const;
  void draw_key();

  // The first slot from the hash's home that is free or holds the row
  // is_it takes; every slot looked at is counted.
  template <typename IsIt>
  uint32_t *probe(uint64_t hash, IsIt is_it) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      probes_++;
      uint32_t &slot = slots_[i];
      if (slot == 0 || is_it(slot - 1))
        return &slot;
    }
  }

  // Twice the slots (1024 at first), every row placed again.
  template <typename TextOf>
  void grow(uint32_t rows, TextOf text_of) {
    if (slots_.empty() && !keyed_)
      draw_key();
    const size_t size = slots_.size();
    std::vector<uint32_t>().swap(slots_);  // the old slots go before the new ones come
    slots_.assign(size == 0 ? 1024 : size * 2, 0);
    for (uint32_t row = 0; row < rows; row++)
      *probe(hash(text_of(row)), [](uint32_t) { return false; }) = row + 1;
  }
  std::vector<uint32_t> slots_;
  HashKey key_ = {{0, 0}};
  bool keyed_ = false;
  uint64_t probes_ = 0;
};

#endif
