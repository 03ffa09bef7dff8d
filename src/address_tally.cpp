#include "address_tally.h"

namespace {

// The address on an identification line: after the first "(", up to the
// first "@" behind it or the end of the line, at most 19 characters; the
// line must hold an "@" somewhere (one before the "(" does not end the
// address). False if there is none.
bool address_of(std::string_view line, std::string_view *address) {
  size_t open = line.find('(');
  if (open == std::string_view::npos)
    return false;
  size_t at = line.find('@', open + 1);
  if (at == std::string_view::npos && line.substr(0, open).find('@') == std::string_view::npos)
    return false;
  size_t stop = at != std::string_view::npos ? at : line.size();
  *address = line.substr(open + 1, stop - open - 1).substr(0, AddressEntry::NAME_MAX);
  return true;
}

}  // namespace

AddressTally::AddressTally() : AddressTally(random_hash_key()) {}

AddressTally::AddressTally(const TallyKey &key) : index_(1024, 0), key_(key) {}

uint32_t &AddressTally::slot_of(std::string_view name) {
  const size_t mask = index_.size() - 1;
  for (size_t i = keyed_hash(key_, name) & mask;; i = (i + 1) & mask) {
    uint32_t &slot = index_[i];
    if (slot == 0 || entries_[slot - 1].name_view() == name)
      return slot;
  }
}

// Twice the slots, each entry placed again from its hash.
void AddressTally::grow_index() {
  index_.assign(index_.size() * 2, 0);
  for (size_t n = 0; n < entries_.size(); n++)
    slot_of(entries_[n].name_view()) = static_cast<uint32_t>(n + 1);
}

void AddressTally::record(std::string_view line) {
  std::string_view address;
  if (!address_of(line, &address))
    return;
  uint32_t &slot = slot_of(address);
  if (slot != 0) {
    entries_[slot - 1].calls++;
    return;
  }
  AddressEntry entry;
  memcpy(entry.name, address.data(), address.size());
  entry.name[address.size()] = '\0';
  entry.calls = 1;
  entries_.push_back(entry);
  slot = static_cast<uint32_t>(entries_.size());
  if (entries_.size() * 2 > index_.size())
    grow_index();
}
