#include "pid_table.h"

PidTable::PidTable() : PidTable(random_hash_key()) {}

PidTable::PidTable(const HashKey &key) : hash_(key) {
  // Reserved, not filled: the pages of slots never used are never touched.
  entries_.reserve(CAPACITY);
}

// The index is made at the first PID added: a log without binkd lines
// never pays for it.
void PidTable::make_index() {
  if (index_.empty())
    index_.assign(INDEX_SIZE, IndexSlot{0, 0});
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
  if (slot != newest_) {
    unlink(slot);
    link_newest(slot);
  }
  return slot;
}

uint32_t PidTable::use_or_add(uint64_t pid, bool *added) {
  *added = false;
  if (newest_ != NO_LINK && pid == newest_pid_)
    return newest_;
  make_index();
  const uint16_t low_hash = hash_of(pid);
  const size_t position = index_position(pid, low_hash);
  const IndexSlot found = index_[position];
  if (found.slot == 0) {
    *added = true;
    return add_at(pid, low_hash, position);
  }
  return renewed(found);
}

// Adds pid at position, the free position of the index where it goes; in a
// full table the least recently used PID is forgotten first, which may move
// that position.
uint32_t PidTable::add_at(uint64_t pid, uint16_t low_hash, size_t position) {
  if (size_ == CAPACITY) {
    forget(oldest_);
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
  link_newest(slot);
  size_++;
  return slot;
}

void PidTable::forget(uint32_t slot) {
  const Entry &entry = entries_[slot];
  remove_from_index(index_position(entry.pid, entry.low_hash));
  unlink(static_cast<uint16_t>(slot));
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

void PidTable::unlink(uint16_t slot) {
  Entry &entry = entries_[slot];
  if (entry.newer == NO_LINK && entry.older != NO_LINK)
    newest_pid_ = entries_[entry.older].pid;
  (entry.newer == NO_LINK ? newest_ : entries_[entry.newer].older) = entry.older;
  (entry.older == NO_LINK ? oldest_ : entries_[entry.older].newer) = entry.newer;
}

void PidTable::link_newest(uint16_t slot) {
  Entry &entry = entries_[slot];
  newest_pid_ = entry.pid;
  entry.newer = NO_LINK;
  entry.older = newest_;
  (newest_ == NO_LINK ? oldest_ : entries_[newest_].newer) = slot;
  newest_ = slot;
}
