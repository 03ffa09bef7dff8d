// The tests' look at a PID table's index: how far each PID in it stands
// from the position its hash starts it at, and the PID table's hash itself;
// and an add of a PID by the table's own steps, apart from use_or_add().
#ifndef QUORVEL_TESTING_PID_TABLE_PROBES_H
#define QUORVEL_TESTING_PID_TABLE_PROBES_H

#include <cstddef>
#include <cstdint>

#include "pid_table.h"

struct PidTableProbes {
  struct Distances {
    double mean = 0;
    size_t most = 0;
  };

  // The distances of the PIDs in the index from their home positions.
  static Distances of(const PidTable &table) {
    const size_t mask = PidTable::INDEX_SIZE - 1;
    Distances d;
    size_t count = 0, sum = 0;
    for (size_t i = 0; i < table.index_.size(); i++) {
      const PidTable::IndexSlot &s = table.index_[i];
      if (s.slot == 0)
        continue;
      const size_t distance = (i - table.home(s.low_hash)) & mask;
      sum += distance;
      count++;
      if (distance > d.most)
        d.most = distance;
    }
    d.mean = count == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(count);
    return d;
  }

  // Remembers pid, which the table does not remember now, as the most
  // recently used, and returns its slot. In a full table the least recently
  // used PID is forgotten first and pid takes its slot; *reused says whether
  // it did.
  static uint32_t add(PidTable &table, uint64_t pid, bool *reused) {
    *reused = table.size_ == PidTable::CAPACITY;
    table.make_index();
    const uint16_t low_hash = table.hash_of(pid);
    return table.add_at(pid, low_hash, table.index_position(pid, low_hash));
  }

  // The home position of pid in a table under key.
  static size_t home_of(const PidTable &table, uint64_t pid) {
    return table.home(table.hash_of(pid));
  }
};

#endif
