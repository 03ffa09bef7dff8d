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

AddressTally::AddressTally(const TallyKey &key) : index_(key) {}

AddressEntry *AddressTally::record(std::string_view line) {
  std::string_view address;
  if (!address_of(line, &address))
    return nullptr;
  const ShortText name(address);
  const uint32_t entries = static_cast<uint32_t>(entries_.size());
  const uint32_t n =
      index_.find_or_add(name, entries, [&](uint32_t i) { return entries_[i].name == name; });
  if (n == entries)
    entries_.push_back(AddressEntry{name, 0, 0});
  AddressEntry &entry = entries_[n];
  entry.calls++;
  return &entry;
}

AddressEntry *AddressTally::find(const ShortText &name) {
  const std::optional<uint32_t> n =
      index_.find(name, [&](uint32_t i) { return entries_[i].name == name; });
  return n ? &entries_[*n] : nullptr;
}
