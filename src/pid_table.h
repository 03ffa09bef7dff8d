// The binkd processes whose lines the tracker follows, by PID: at most
// CAPACITY of them, each in a slot of its own, kept in the order of their
// last use. When one more comes, the one used longest ago is forgotten and
// its slot goes to the new one, so that no log can make the table grow
// without end. The caller keeps what it knows of each PID in an array of
// CAPACITY beside the table, by slot.
//
// The order of use is a list of slots, one appended at each use: a slot's
// place in it is its last use when its entry points there, and an older
// place of the slot is passed over. The least recently used PID is the one
// of the first place still pointed at. When the list is full, the places
// still pointed at move to its start, in their order.
//
// A keyed hash index finds a PID's slot. The key is drawn afresh for every
// table: the PIDs come from the log, and PIDs chosen to collide under a
// fixed hash would make every lookup walk a long run of the index.
#ifndef QUORVEL_PID_TABLE_H
#define QUORVEL_PID_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keyed_hash.h"

class PidTable {
 public:
  static constexpr uint32_t CAPACITY = 4096;
  static constexpr uint32_t NONE = UINT32_MAX;

  // The key is drawn from the standard library's random source.
  PidTable();
  // The key is the one given.
  explicit PidTable(const HashKey &key);

  // The slot of pid, which becomes the most recently used; NONE if pid is
  // not remembered.
  uint32_t use(uint64_t pid);

  // The slot of pid, which becomes the most recently used, remembered afresh
  // as add() does if it was not; *added says whether it was.
  uint32_t use_or_add(uint64_t pid, bool *added);

  // Remembers pid, which is not remembered now, as the most recently used,
  // and returns its slot. In a full table the least recently used PID is
  // forgotten first and pid takes its slot; *reused says whether it did.
  uint32_t add(uint64_t pid, bool *reused);

  // Forgets the PID in slot, which then goes to the next one added.
  void forget(uint32_t slot);

  size_t size() const { return size_; }

 private:
  friend struct PidTableProbes;  // the tests' look at the index

  // A slot of the index: the PID's slot + 1 (0 while free) and the low 16
  // bits of its hash, which say nearly always that a slot is not the one.
  struct IndexSlot {
    uint16_t slot;
    uint16_t low_hash;
  };
  struct Entry {
    uint64_t pid;
    uint16_t low_hash;
    uint16_t last_use;  // the place of its last use in uses_; NO_USE while the slot is free
  };
  static const uint32_t INDEX_SIZE = 2 * CAPACITY;  // at most half full
  // The list of uses holds several times the PIDs, so that it is moved up
  // once every thousands of uses at most.
  static const uint32_t USES_SIZE = 4 * CAPACITY;
  static const uint16_t NO_LINK = UINT16_MAX;
  static const uint16_t NO_USE = UINT16_MAX;
  static_assert(CAPACITY < NO_LINK, "slot numbers fit their fields");
  static_assert(USES_SIZE < NO_USE, "places in the list of uses fit their field");

  uint16_t hash_of(uint64_t pid) const { return hash_(pid); }
  uint32_t add_at(uint64_t pid, uint16_t low_hash, size_t position);
  uint16_t renewed(IndexSlot found);
  size_t home(uint16_t low_hash) const { return low_hash & (INDEX_SIZE - 1); }
  size_t index_position(uint64_t pid, uint16_t low_hash) const;
  void mark_used(uint16_t slot);
  uint16_t least_recently_used();
  void compact_uses();
  void remove_from_index(size_t position);

  NumberHash hash_;
  std::vector<IndexSlot> index_;
  std::vector<Entry> entries_;  // by slot, as many as were ever in use
  std::vector<uint16_t> free_;  // forgotten slots
  std::vector<uint16_t> uses_;  // slots in the order of their uses, USES_SIZE of them
  uint32_t first_use_ = 0;      // places before it are passed over
  uint32_t uses_end_ = 0;       // the next place to append at
  // The PID whose slot is newest_, the last one appended to uses_ (none
  // while newest_ is NO_LINK): a binkd session writes its lines in runs,
  // and the next line's PID is then found without hashing it.
  uint64_t newest_pid_ = 0;
  uint16_t newest_ = NO_LINK;
  size_t size_ = 0;
};

#endif
