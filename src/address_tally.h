// The remote systems met in mail sessions, keyed by the network address
// written between "(" and "@" on their identification line, in order of
// first appearance, with the number of sessions of each.
//
// An index beside the list finds an address in constant time, so that a hub
// meeting tens of thousands of systems is not slowed down by them. Its hash
// is keyed afresh for every tally: the addresses come from the remote
// systems, and addresses chosen to collide under a fixed hash would make
// every lookup walk all of them.
#ifndef QUORVEL_ADDRESS_TALLY_H
#define QUORVEL_ADDRESS_TALLY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "keyed_hash.h"
#include "keyed_index.h"

// The index's hash key.
using TallyKey = HashKey;

struct AddressEntry {
  static const size_t NAME_MAX = ShortText::MAX;
  ShortText name;  // the address's first 19 characters
  uint32_t calls;  // sessions counted on it
  // A number the counters keep with the entry (the system's row in the
  // node table + 1), 0 until they keep one.
  uint32_t node;
  std::string_view name_view() const { return name.view(); }
};

class AddressTally {
 public:
  // The key is drawn from the standard library's random source.
  AddressTally();
  // The key is the one given, drawn by the caller.
  explicit AddressTally(const TallyKey &key);

  // Counts one session for the address on an identification line, and
  // returns the entry counted on, whose name is that address. An address
  // counts on the entry whose name equals its first 19 characters. A line
  // without "@", or without "(", records nothing and returns null.
  AddressEntry *record(std::string_view line);

  // The entry whose name is name, or null where there is none; nothing is
  // counted.
  AddressEntry *find(const ShortText &name);

  // The entries in order of first appearance.
  const std::deque<AddressEntry> &entries() const { return entries_; }

  // The address that record() counts on an identification line, into
  // *address; false where the line holds none.
  static bool address_in(std::string_view line, std::string_view *address);

 private:
  friend struct TallyIndexProbes;  // the tests' measure of the index's work

  std::deque<AddressEntry> entries_;  // in chunks: no large copy as it grows
  KeyedIndex index_;
};

#endif
