#include "address_tally.h"

namespace {

// The address on an identification line: after the first "(", up to the
// first "@" behind it or the end of the line, at most 19 characters; the
// line must hold an "@" somewhere (one before the "(" does not end the
// address). False if there is none.
bool address_of(std::string_view line, std::string_view *address) {
  if (line.empty())
    return false;
  const char *begin = line.data(), *end = begin + line.size();
  const char *open = static_cast<const char *>(memchr(begin, '(', line.size()));
  if (open == nullptr)
    return false;
  const char *start = open + 1;
  const char *stop =
      static_cast<const char *>(memchr(start, '@', static_cast<size_t>(end - start)));
  if (stop == nullptr) {
    if (memchr(begin, '@', static_cast<size_t>(open - begin)) == nullptr)
      return false;
    stop = end;
  }
  const size_t length = static_cast<size_t>(stop - start);
  *address =
      std::string_view(start, length < AddressEntry::NAME_MAX ? length : AddressEntry::NAME_MAX);
  return true;
}

}  // namespace

AddressTally::AddressTally() : AddressTally(random_hash_key()) {}

bool AddressTally::address_in(std::string_view line, std::string_view *address) {
  return address_of(line, address);
}

AddressTally::AddressTally(const TallyKey &key) : index_(1024, Slot{0, 0}), hash_(key) {}

AddressTally::Slot &AddressTally::slot_of(const ShortText &name, uint32_t hash) {
  const size_t mask = index_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot &slot = index_[i];
    if (slot.entry == 0 || (slot.hash == hash && entries_[slot.entry - 1].name == name))
      return slot;
  }
}

// Twice the slots, each entry placed again from the hash its slot keeps.
void AddressTally::grow_index() {
  std::vector<Slot> old_index(index_.size() * 2, Slot{0, 0});
  old_index.swap(index_);
  const size_t mask = index_.size() - 1;
  for (const Slot &slot : old_index) {
    if (slot.entry == 0)
      continue;
    size_t i = slot.hash & mask;
    while (index_[i].entry != 0)
      i = (i + 1) & mask;
    index_[i] = slot;
  }
}

std::optional<std::string_view> AddressTally::record(std::string_view line) {
  const AddressEntry *entry = record_entry(line);
  if (entry == nullptr)
    return std::nullopt;
  return entry->name_view();
}

AddressEntry *AddressTally::record_entry(std::string_view line) {
  std::string_view address;
  if (!address_of(line, &address))
    return nullptr;
  const ShortText name(address);
  const uint32_t hash = hash_(name);
  Slot &slot = slot_of(name, hash);
  if (slot.entry != 0) {
    AddressEntry &entry = entries_[slot.entry - 1];
    entry.calls++;
    return &entry;
  }
  entries_.push_back(AddressEntry{name, 1, 0});
  slot = Slot{static_cast<uint32_t>(entries_.size()), hash};
  if (entries_.size() * 2 > index_.size())
    grow_index();
  return &entries_.back();
}
