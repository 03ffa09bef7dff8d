#include "pid_table.h"

PidTable::PidTable() : PidTable(random_hash_key()) {}

PidTable::PidTable(const HashKey &key)
    : hash_(key), index_(INDEX_SIZE, IndexSlot{0, 0}), uses_(USES_SIZE, 0) {
  // Reserved, not filled: the pages of slots never used are never touched.
  entries_.reserve(CAPACITY);
}

// Where pid stands in the index, or the free position where it would go.
size_t PidTable::index_position(uint64_t pid, uint16_t low_hash) const {
  size_t i = home(low_hash);
  while (index_[i].slot != 0) {
    const IndexSlot &s = index_[i];
    if (s.low_hash == low_hash && entries_[s.slot - 1u].pid == pid)
      return i;
    i = (i + 1) & (INDEX_SIZE - 1);
  }
  return i;
}

uint32_t PidTable::use(uint64_t pid) {
  if (newest_ != NO_LINK && pid == newest_pid_)
    return newest_;
  if (size_ == 0)
    return NONE;
  const IndexSlot &found = index_[index_position(pid, hash_of(pid))];
  return found.slot == 0 ? NONE : renewed(found);
}

// The slot that an index position holds, which becomes the most recently
// used.
uint16_t PidTable::renewed(IndexSlot found) {
  const uint16_t slot = static_cast<uint16_t>(found.slot - 1u);
  if (slot != newest_)
    mark_used(slot);
  return slot;
}

uint32_t PidTable::use_or_add(uint64_t pid, bool *added) {
  *added = false;
  if (newest_ != NO_LINK && pid == newest_pid_)
    return newest_;
  const uint16_t low_hash = hash_of(pid);
  const size_t position = index_position(pid, low_hash);
  const IndexSlot found = index_[position];
  if (found.slot == 0) {
    *added = true;
    return add_at(pid, low_hash, position);
  }
  return renewed(found);
}

uint32_t PidTable::add(uint64_t pid, bool *reused) {
  *reused = size_ == CAPACITY;
  const uint16_t low_hash = hash_of(pid);
  return add_at(pid, low_hash, index_position(pid, low_hash));
}

// Adds pid at position, the free position of the index where it goes; in a
// full table the least recently used PID is forgotten first, which may move
// that position.
uint32_t PidTable::add_at(uint64_t pid, uint16_t low_hash, size_t position) {
  if (size_ == CAPACITY) {
    forget(least_recently_used());
    position = index_position(pid, low_hash);
  }
  uint16_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint16_t>(entries_.size());
    entries_.push_back(Entry{});
  }
  entries_[slot].pid = pid;
  entries_[slot].low_hash = low_hash;
  index_[position] = IndexSlot{static_cast<uint16_t>(slot + 1u), low_hash};
  mark_used(slot);
  size_++;
  return slot;
}

void PidTable::forget(uint32_t slot) {
  Entry &entry = entries_[slot];
  remove_from_index(index_position(entry.pid, entry.low_hash));
  entry.last_use = NO_USE;  // its places in uses_ are passed over from now on
  if (slot == newest_)
    newest_ = NO_LINK;
  free_.push_back(static_cast<uint16_t>(slot));
  size_--;
}

// Frees a position of the index and moves back the slots after it that
// would otherwise no longer be found from their home position.
void PidTable::remove_from_index(size_t position) {
  const size_t mask = INDEX_SIZE - 1;
  size_t hole = position;
  for (size_t i = (hole + 1) & mask; index_[i].slot != 0; i = (i + 1) & mask) {
    // The slot at i may fill the hole if its home is not between the hole
    // and i (going round the index).
    const size_t from_home = (i - home(index_[i].low_hash)) & mask;
    if (from_home >= ((i - hole) & mask)) {
      index_[hole] = index_[i];
      hole = i;
    }
  }
  index_[hole] = IndexSlot{0, 0};
}

// Appends slot's use to the list, which makes it the most recently used.
void PidTable::mark_used(uint16_t slot) {
  if (uses_end_ == USES_SIZE)
    compact_uses();
  uses_[uses_end_] = slot;
  Entry &entry = entries_[slot];
  entry.last_use = static_cast<uint16_t>(uses_end_++);
  newest_ = slot;
  newest_pid_ = entry.pid;
}

// The slot whose last use is the first of the list, in a table not empty;
// the places before it are passed over for good.
uint16_t PidTable::least_recently_used() {
  while (entries_[uses_[first_use_]].last_use != first_use_)
    first_use_++;
  return uses_[first_use_];
}

// Moves each slot's last use to the start of the list, in their order, and
// drops the places passed over: at most CAPACITY places stay.
void PidTable::compact_uses() {
  uint32_t kept = 0;
  for (uint32_t place = first_use_; place < uses_end_; place++) {
    const uint16_t slot = uses_[place];
    Entry &entry = entries_[slot];
    if (entry.last_use != place)
      continue;
    uses_[kept] = slot;
    entry.last_use = static_cast<uint16_t>(kept++);
  }
  first_use_ = 0;
  uses_end_ = kept;
}
