// An index of a table's rows by their text (an address, a date): open
// addressing over slots that each hold a row's number + 1 (0 while free)
// and the hash of its text, placed by a keyed hash of the text. The key is
// drawn afresh for every index, so that texts chosen to collide under a
// fixed hash cannot make every lookup walk a long run of slots.
#ifndef QUORVEL_KEYED_INDEX_H
#define QUORVEL_KEYED_INDEX_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "keyed_hash.h"

class KeyedIndex {
 public:
  // The key is drawn from the standard library's random source.
  KeyedIndex();
  // The key is the one given, drawn by the caller.
  explicit KeyedIndex(const HashKey &key) : hash_(key) {}

  // The number of the row whose text is text, where the table has rows
  // rows and has_text(n) tells whether row n's text is text; it is asked
  // only of a row whose hash is text's. If no row has it, returns rows: the
  // caller then appends that row, with that text.
  template <typename HasText>
  uint32_t find_or_add(const ShortText &text, uint32_t rows, HasText has_text) {
    if ((static_cast<size_t>(rows) + 1) * 2 > slots_.size())  // at most half the slots taken
      grow();
    const uint32_t hash = hash_(text);
    Slot *slot = probe(hash, has_text);
    if (slot->row == 0)
      *slot = Slot{rows + 1, hash};
    return slot->row - 1;
  }

  // The number of the row whose text is text, as find_or_add() tells it,
  // or none where no row has it; nothing is added.
  template <typename HasText>
  std::optional<uint32_t> find(const ShortText &text, HasText has_text) {
    if (slots_.empty())
      return std::nullopt;
    const Slot *slot = probe(hash_(text), has_text);
    if (slot->row == 0)
      return std::nullopt;
    return slot->row - 1;
  }

 private:
  friend struct TableProbes;  // the tests' count of the index's work

  // A row's number + 1 (0 while the slot is free) and its text's hash, so
  // that a lookup reads another text's row only when the hashes agree.
  struct Slot {
    uint32_t row;
    uint32_t hash;
  };

  uint32_t hash(const ShortText &text) const { return hash_(text); }

  // The first slot from the hash's home that is free or holds the row
  // is_it takes; every slot looked at is counted.
  template <typename IsIt>
  Slot *probe(uint32_t hash, IsIt is_it) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      probes_++;
      Slot &slot = slots_[i];
      if (slot.row == 0 || (slot.hash == hash && is_it(slot.row - 1)))
        return &slot;
    }
  }

  // Twice the slots (1024 at first), every row placed again by the hash
  // its slot keeps.
  void grow();

  std::vector<Slot> slots_;
  ShortTextHash hash_;
  uint64_t probes_ = 0;
};

// An index as KeyedIndex of rows whose text fits in one 64-bit word other
// than 0 (a date and its length, see date_word()): each slot keeps the word
// and the row's address, so that a lookup compares words and reads no row.
template <typename Row>
class WordIndex {
 public:
  // The key is drawn from the standard library's random source.
  WordIndex() : WordIndex(random_hash_key()) {}
  // The key is the one given, drawn by the caller.
  explicit WordIndex(const HashKey &key) : slots_(1024, Slot{0, nullptr}), hash_(key) {}

  // The row whose word is word, or null if none has it.
  Row *find(uint64_t word) { return slot_of(word)->row; }

  // Adds row, whose word, not yet in the index, is word.
  void add(uint64_t word, Row *row) {
    if ((rows_ + 1) * 2 > slots_.size())  // at most half the slots taken
      grow();
    *slot_of(word) = Slot{word, row};
    rows_++;
  }

 private:
  friend struct TableProbes;

  // A row's word and address; a free slot's word is 0 and its row null.
  struct Slot {
    uint64_t word;
    Row *row;
  };

  uint32_t hash(uint64_t word) const { return hash_(word); }

  // The first slot from the word's home that is free or holds the word;
  // every slot looked at is counted.
  Slot *slot_of(uint64_t word) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash_(word) & mask;; i = (i + 1) & mask) {
      probes_++;
      Slot &slot = slots_[i];
      if (slot.word == word || slot.row == nullptr)
        return &slot;
    }
  }

  // Twice the slots, every row placed again by its word.
  void grow() {
    std::vector<Slot> old_slots(slots_.size() * 2, Slot{0, nullptr});
    old_slots.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot &slot : old_slots) {
      if (slot.row == nullptr)
        continue;
      size_t i = hash_(slot.word) & mask;
      while (slots_[i].row != nullptr)
        i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t rows_ = 0;
  WordHash hash_;
  uint64_t probes_ = 0;
};

#endif
