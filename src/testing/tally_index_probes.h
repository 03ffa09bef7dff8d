// Where the address tally's index keeps its entries, for the tests: which
// slot holds each entry, and how many slots a lookup may look at for it.
#ifndef QUORVEL_TESTING_TALLY_INDEX_PROBES_H
#define QUORVEL_TESTING_TALLY_INDEX_PROBES_H

#include <cstdint>
#include <vector>

#include "address_tally.h"
#include "table_probes.h"

struct TallyIndexProbes {
  // For each entry in order, the slot of the index that holds it.
  static std::vector<size_t> slot_of_each_entry(const AddressTally &tally) {
    const std::vector<uint32_t> index = TableProbes::rows_in_slots(tally.index_);
    std::vector<size_t> slot(tally.entries_.size(), index.size());
    for (size_t i = 0; i < index.size(); i++)
      if (index[i] != 0)
        slot[index[i] - 1] = i;
    return slot;
  }

  // For each entry, the taken slots from the start of the run of taken
  // slots it stands in up to its own, both counted: a lookup, which starts
  // inside that run and walks it, looks at no more than these.
  static uint64_t slots_to_find_all(const AddressTally &tally) {
    const std::vector<uint32_t> index = TableProbes::rows_in_slots(tally.index_);
    const size_t size = index.size();
    size_t start = 0;  // a free slot: every run begins after one
    while (start < size && index[start] != 0)
      start++;
    uint64_t sum = 0, run = 0;
    for (size_t k = 1; k <= size; k++) {
      run = index[(start + k) % size] != 0 ? run + 1 : 0;
      sum += run;
    }
    return sum;
  }
};

#endif
