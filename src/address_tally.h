// The remote systems met in mail sessions, keyed by the network address
// written between "(" and "@" on their identification line, in order of
// first appearance, with the number of sessions of each.
//
// A keyed hash index beside the list finds an address in constant time, so
// that a hub meeting tens of thousands of systems is not slowed down by
// them. The key is drawn afresh for every tally: the addresses come from the
// remote systems, and a log whose addresses were chosen to collide under a
// fixed hash would make every record walk a long run of slots.
#ifndef QUORVEL_ADDRESS_TALLY_H
#define QUORVEL_ADDRESS_TALLY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

// The index's hash key.
struct TallyKey {
  uint64_t words[2];
};

struct AddressEntry {
  static const size_t NAME_MAX = 19;
  char name[NAME_MAX + 1];  // the address's first 19 characters
  uint32_t calls;           // sessions counted on it
  std::string_view name_view() const { return name; }
  // Whether the name is text (at most 19 characters, no zero byte), told
  // without measuring the name first.
  bool is(std::string_view text) const {
    return memcmp(name, text.data(), text.size()) == 0 && name[text.size()] == '\0';
  }
};

class AddressTally {
 public:
  // The key is drawn from the standard library's random source when the
  // first address is recorded.
  AddressTally();
  // The key is the one given, drawn by the caller.
  explicit AddressTally(const TallyKey &key);

  // Counts one session for the address on an identification line. A line
  // without "@", or without "(", records nothing.
  void record(std::string_view line);

  // The entries in order of first appearance, every record counted.
  const std::deque<AddressEntry> &entries() {
    count_waiting();
    return entries_;
  }

  // Index slots looked at so far, a measure of the index's work.
  uint64_t probes() {
    count_waiting();
    return probes_;
  }

  // The address that record() counts on an identification line, into
  // *address; false where the line holds none.
  static bool address_in(std::string_view line, std::string_view *address);

  // The index's hash of text under key: SipHash-1-3.
  static uint64_t hash(const uint64_t key[2], std::string_view text);

 private:
  // A slot of the index: the entry's number + 1 (0 while the slot is free)
  // and the low 32 bits of its address's hash. A lookup that meets another
  // address's slot sees from the hash, nearly always, that it is not the
  // one, and reads that entry (in a tally of many systems seldom in the
  // processor's cache) only when the hashes agree; and a bigger index is
  // filled from the slots, without hashing the addresses again.
  struct Slot {
    uint32_t entry;
    uint32_t low_hash;
  };
  // The slot where an address's probe starts, from its hash's low bits.
  size_t home(uint32_t low_hash) const { return low_hash & (index_.size() - 1); }
  template <typename IsIt>
  Slot *probe(uint32_t low_hash, IsIt is_it);
  Slot *slot_of(std::string_view name, uint32_t low_hash);
  void grow_index();
  void count(std::string_view address, uint32_t low_hash);
  void wait_to_count(std::string_view address, uint32_t low_hash);
  void count_oldest();
  void count_waiting();

  // An index larger than this many slots (512 KiB) is seldom in the
  // processor's cache when the next session comes: the log's text has
  // passed through the cache in between. A record then asks for its slot
  // from memory at once, halfway through its wait for the entry the slot
  // names, and is counted LEAD records later, when both have arrived,
  // instead of waiting for each in turn. The records are counted in the
  // order they came, so the entries keep their order.
  static const size_t WAIT_FROM_SLOTS = 1 << 16;
  static const size_t LEAD = 8;
  struct Waiting {
    uint32_t low_hash;
    uint32_t len;
    char name[AddressEntry::NAME_MAX];
  };
  Waiting waiting_[LEAD];
  size_t waiting_first_ = 0;  // the oldest, in a ring
  size_t waiting_count_ = 0;

  std::deque<AddressEntry> entries_;  // in chunks: no large copy as it grows
  std::vector<Slot> index_;           // open addressing, from the hash's low bits
  TallyKey key_ = {{0, 0}};           // given, or drawn when the index is first built
  bool keyed_ = false;                // the key was given
  uint64_t probes_ = 0;
};

#endif
