#include "address_tally.h"

#include <chrono>
#include <cstring>
#include <random>
#include <utility>

namespace {

uint64_t rotate(uint64_t x, int by) { return x << by | x >> (64 - by); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotate(v1, 13) ^ v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotate(v1, 17) ^ v2;
    v2 = rotate(v2, 32);
  }

  void compress(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Four and eight bytes as little-endian numbers, whatever the machine's byte
// order; compilers make each a single load.
uint64_t load_half(const unsigned char *p) {
  return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8 |
         static_cast<uint64_t>(p[2]) << 16 | static_cast<uint64_t>(p[3]) << 24;
}

uint64_t load_word(const unsigned char *p) { return load_half(p) | load_half(p + 4) << 32; }

// The last len % 8 of the len bytes at p as a little-endian number: byte i
// of them at bits 8i. Read in at most three loads, which may overlap but
// never reach past the bytes.
uint64_t load_rest(const unsigned char *p, size_t len) {
  size_t rest = len & 7;
  if (rest == 0)
    return 0;
  if (len >= 8)  // the word that ends the text, without the bytes before the rest
    return load_word(p + len - 8) >> (64 - 8 * rest);
  if (rest >= 4)  // bytes 0-3 and rest-4 to rest-1
    return load_half(p) | load_half(p + rest - 4) << (8 * (rest - 4));
  // one to three bytes: the first, the middle one and the last
  return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[rest / 2]) << (8 * (rest / 2)) |
         static_cast<uint64_t>(p[rest - 1]) << (8 * (rest - 1));
}

// A key for one index: from the standard library's random source, mixed
// with the clock in case that source repeats itself from run to run.
void draw_key(uint64_t key[2]) {
  std::random_device device;
  uint64_t clock =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  for (int i = 0; i < 2; i++) {
    uint64_t word = device();
    word = word << 32 ^ device();
    key[i] = word ^ clock;
    clock *= 0x9e3779b97f4a7c15u;
  }
}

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

bool AddressTally::address_in(std::string_view line, std::string_view *address) {
  return address_of(line, address);
}

AddressTally::AddressTally() = default;

AddressTally::AddressTally(const TallyKey &key) : key_(key), keyed_(true) {}

// The first slot from where low_hash starts that is free, or that is_it
// takes for the one sought; every slot looked at is counted.
template <typename IsIt>
AddressTally::Slot *AddressTally::probe(uint32_t low_hash, IsIt is_it) {
  const size_t mask = index_.size() - 1;
  size_t i = home(low_hash);
  for (uint32_t probes = 1;; probes++, i = (i + 1) & mask) {
    Slot *slot = &index_[i];
    if (slot->entry == 0 || is_it(*slot)) {
      probes_ += probes;
      return slot;
    }
  }
}

AddressTally::Slot *AddressTally::slot_of(std::string_view name, uint32_t low_hash) {
  return probe(low_hash, [&](const Slot &slot) {
    return slot.low_hash == low_hash && entries_[slot.entry - 1].is(name);
  });
}

void AddressTally::grow_index() {
  if (index_.empty() && !keyed_)
    draw_key(key_.words);
  std::vector<Slot> old_index = std::move(index_);
  index_.assign(old_index.empty() ? 1024 : old_index.size() * 2, Slot{0, 0});
  for (const Slot &slot : old_index)
    if (slot.entry != 0)
      *probe(slot.low_hash, [](const Slot &) { return false; }) = slot;  // each address once
}

void AddressTally::record(std::string_view line) {
  std::string_view address;
  if (!address_of(line, &address))
    return;
  if (index_.empty())  // the key is drawn with the first index
    grow_index();
  const uint32_t low_hash = static_cast<uint32_t>(hash(key_.words, address));
  // The index only grows, so once records wait, every later one does.
  if (index_.size() > WAIT_FROM_SLOTS)
    wait_to_count(address, low_hash);
  else
    count(address, low_hash);
}

// Asks for the address's first slot from memory, and counts the oldest
// waiting record once LEAD of them wait.
void AddressTally::wait_to_count(std::string_view address, uint32_t low_hash) {
  __builtin_prefetch(&index_[home(low_hash)]);
  if (waiting_count_ == LEAD)
    count_oldest();
  Waiting &w = waiting_[(waiting_first_ + waiting_count_) % LEAD];
  w.low_hash = low_hash;
  w.len = static_cast<uint32_t>(address.size());
  memcpy(w.name, address.data(), address.size());
  waiting_count_++;
  // Halfway through its wait a record's slot has arrived: the entry it
  // names, where its hash agrees, is asked for in turn.
  if (waiting_count_ > LEAD / 2) {
    const Waiting &half = waiting_[(waiting_first_ + waiting_count_ - 1 - LEAD / 2) % LEAD];
    const Slot &slot = index_[home(half.low_hash)];
    if (slot.entry != 0 && slot.low_hash == half.low_hash)
      __builtin_prefetch(&entries_[slot.entry - 1]);
  }
}

// Counts the record that has waited longest, and lets it go.
void AddressTally::count_oldest() {
  const Waiting &oldest = waiting_[waiting_first_];
  count(std::string_view(oldest.name, oldest.len), oldest.low_hash);
  waiting_first_ = (waiting_first_ + 1) % LEAD;
  waiting_count_--;
}

void AddressTally::count_waiting() {
  while (waiting_count_ > 0)
    count_oldest();
}

// One session for the address, in the index's current size.
void AddressTally::count(std::string_view address, uint32_t low_hash) {
  if (entries_.size() * 2 >= index_.size())
    grow_index();
  Slot *slot = slot_of(address, low_hash);
  if (slot->entry == 0) {
    AddressEntry entry;
    memcpy(entry.name, address.data(), address.size());
    entry.name[address.size()] = '\0';
    entry.calls = 0;
    entries_.push_back(entry);
    *slot = Slot{static_cast<uint32_t>(entries_.size()), low_hash};
  }
  entries_[slot->entry - 1].calls++;
}

uint64_t AddressTally::hash(const uint64_t key[2], std::string_view text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t len = text.size();
  SipState s = {key[0] ^ 0x736f6d6570736575u, key[1] ^ 0x646f72616e646f6du,
                key[0] ^ 0x6c7967656e657261u, key[1] ^ 0x7465646279746573u};
  size_t whole = len & ~static_cast<size_t>(7);
  for (size_t i = 0; i < whole; i += 8)
    s.compress(load_word(p + i));
  // The last word: the bytes left over, and the length in its top byte.
  s.compress(load_rest(p, len) | static_cast<uint64_t>(len) << 56);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}
