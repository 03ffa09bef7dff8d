// The tests' view of the work of a table's index: the slots looked at so
// far, where each row stands, and texts that all start their probe at the
// same slot under a key.
#ifndef QUORVEL_TESTING_TABLE_PROBES_H
#define QUORVEL_TESTING_TABLE_PROBES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "address_tally.h"
#include "day_table.h"
#include "keyed_index.h"
#include "node_table.h"

struct TableProbes {
  static uint64_t of(const KeyedIndex &index) { return index.probes_; }
  // Each slot's row number + 1, or 0 where the slot is free.
  static std::vector<uint32_t> rows_in_slots(const KeyedIndex &index) {
    std::vector<uint32_t> rows;
    for (const KeyedIndex::Slot &slot : index.slots_)
      rows.push_back(slot.row);
    return rows;
  }
  static uint64_t of(const WordIndex<DayRow> &index) { return index.probes_; }
  static uint64_t of(const NodeTable &nodes) { return of(nodes.index_); }
  static uint64_t of(const DayTable &days) { return of(days.index_); }

  // The hash that places text in index: a text of a node table, or a
  // date of the day table.
  static uint32_t hash_in(const KeyedIndex &index, const std::string &text) {
    return index.hash(ShortText(text));
  }
  static uint32_t hash_in(const WordIndex<DayRow> &index, const std::string &date) {
    return index.hash(date_word(date));
  }

  // The first n texts text_of(0), text_of(1), ... whose hashes under key
  // agree in their low bits: in an index (of Index's kind) of up to 2^bits
  // slots they all start at the same slot.
  template <typename Index = KeyedIndex>
  static std::vector<std::string> colliding(const HashKey &key, size_t n, unsigned bits,
                                            const std::function<std::string(uint64_t)> &text_of) {
    const Index index(key);
    std::vector<std::string> texts;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    uint64_t want = 0;
    for (uint64_t i = 0; texts.size() < n; i++) {
      std::string text = text_of(i);
      const uint64_t low = hash_in(index, text) & mask;
      if (texts.empty())
        want = low;
      if (low == want)
        texts.push_back(text);
    }
    return texts;
  }
};

#endif
