// The binkd processes whose lines the tracker follows, by PID: at most
// CAPACITY of them, each in a slot of its own, kept in the order of their
// last use. When one more comes, the one used longest ago is forgotten and
// its slot goes to the new one, so that no log can make the table grow
// without end. The caller keeps what it knows of each PID in an array of
// CAPACITY beside the table, by slot.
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

  // The slot of pid, which becomes the most recently used. If pid was not
  // remembered it is remembered now, as the most recently used; in a full
  // table the least recently used PID is forgotten first and pid takes its
  // slot. *added says whether pid was added.
  uint32_t use_or_add(uint64_t pid, bool *added);

  // Forgets the PID in slot, which then goes to the next one added.
  void forget(uint32_t slot);

  size_t size() const { return size_; }

 private:
  friend struct PidTableProbes;  // the tests' look at the index, and their add

  // A slot of the index: the PID's slot + 1 (0 while free) and the low 16
  // bits of its hash, which say nearly always that a slot is not the one.
  struct IndexSlot {
    uint16_t slot;
    uint16_t low_hash;
  };
  struct Entry {
    uint64_t pid;
    uint16_t low_hash;
    uint16_t newer;  // slots of the next more and less recently used; NO_LINK at the ends
    uint16_t older;
  };
  // At most a quarter full, so that a lookup seldom goes past its home
  // position, and a missing PID is told in one or two probes.
  static const uint32_t INDEX_SIZE = 4 * CAPACITY;
  static_assert(INDEX_SIZE <= 1u << 16, "the 16-bit hash reaches every position");
  static const uint16_t NO_LINK = UINT16_MAX;
  static_assert(CAPACITY < NO_LINK, "slot numbers fit the links");

  uint16_t hash_of(uint64_t pid) const { return hash_(pid); }
  void make_index();
  uint32_t add_at(uint64_t pid, uint16_t low_hash, size_t position);
  uint16_t renewed(IndexSlot found);
  size_t home(uint16_t low_hash) const { return low_hash & (INDEX_SIZE - 1); }
  size_t index_position(uint64_t pid, uint16_t low_hash) const;
  void unlink(uint16_t slot);
  void link_newest(uint16_t slot);
  void remove_from_index(size_t position);

  NumberHash hash_;
  std::vector<IndexSlot> index_;  // empty until the first PID is added
  std::vector<Entry> entries_;    // by slot, as many as were ever in use
  std::vector<uint16_t> free_;    // forgotten slots
  // The PID whose slot is newest_ (none while newest_ is NO_LINK): a
  // binkd session writes its lines in runs, and the next line's PID is
  // then found without hashing it.
  uint64_t newest_pid_ = 0;
  uint16_t newest_ = NO_LINK;
  uint16_t oldest_ = NO_LINK;
  size_t size_ = 0;
};

#endif
