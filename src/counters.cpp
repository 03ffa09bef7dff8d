#include "counters.h"

Counters::Counters(CounterTables tables, std::optional<TallyKey> key)
    : tally_(key ? AddressTally(*key) : AddressTally()) {
  if (tables.nodes)
    nodes_ = key ? std::make_unique<NodeTable>(*key) : std::make_unique<NodeTable>();
  if (tables.days)
    days_ = key ? std::make_unique<DayTable>(*key) : std::make_unique<DayTable>();
}

void Counters::null(System system) {
  totals_.nulls++;
  if (days_)
    days_->count_null();
  if (nodes_ && system)
    nodes_->count_failed(*system, date());
}

void Counters::null(std::string_view address) {
  totals_.nulls++;
  if (days_)
    days_->count_null();
  if (!nodes_)
    return;
  if (const System known = known_system(NodeTable::key_of(address)))
    nodes_->count_failed(*known, date());
  else
    nodes_->count_failed(address, date());
}

void Counters::freq(System system) {
  totals_.freqs++;
  if (days_)
    days_->count_freq();
  if (nodes_ && system)
    nodes_->count_freq(*system, date());
}

void Counters::bytes(uint64_t sent, uint64_t received, System system) {
  totals_.bytes_sent += sent;
  totals_.bytes_received += received;
  if (days_)
    days_->add_bytes(sent, received);
  if (nodes_ && system)
    nodes_->add_bytes(*system, sent, received, date());
}

void Counters::bytes(uint64_t sent, uint64_t received, std::string_view address) {
  totals_.bytes_sent += sent;
  totals_.bytes_received += received;
  if (days_)
    days_->add_bytes(sent, received);
  if (!nodes_)
    return;
  if (const System known = known_system(NodeTable::key_of(address)))
    nodes_->add_bytes(*known, sent, received, date());
  else
    nodes_->add_bytes(address, sent, received, date());
}

// The tally's entry keeps the system's row once it has one, so that a
// system met again costs the tally's lookup alone. The row of a system
// first met in a session is not put in the node table's index where the
// address is all its key: the entry of that name finds it, for a count by
// address too (known_system). The index holds the other rows: those a
// count by address made, and those of a key a zero byte cut short.
System Counters::session(CallDirection direction, std::string_view identification) {
  AddressEntry *entry = tally_.record(identification);
  if (days_)
    days_->count_session();
  if (!nodes_ || entry == nullptr)
    return std::nullopt;
  if (entry->node != 0) {
    const NodeId system{entry->node - 1};
    nodes_->count_session(system, direction, date());
    return system;
  }
  // Where no zero byte cuts the name short, the name is the key, and this
  // entry is the one a count by address finds: its row needs no index.
  const ShortText &name = entry->name;
  const bool whole = !name.holds_zero();
  const System known = whole ? nodes_->find(name) : known_system(NodeTable::key_of(name.view()));
  NodeId system;
  if (known) {
    system = *known;
    nodes_->count_session(system, direction, date());
  } else if (whole) {
    system = nodes_->count_new_session(name, direction, date());
  } else {  // indexed: no entry has the name it is found by
    system = nodes_->count_session(name.view(), direction, date());
  }
  entry->node = system.row + 1;
  return system;
}

System Counters::known_system(std::string_view key) {
  const AddressEntry *entry = tally_.find(key);
  if (entry != nullptr && entry->node != 0)
    return NodeId{entry->node - 1};
  return nodes_->find(ShortText(key));
}

std::optional<std::string_view> Counters::address_key(std::string_view identification) {
  std::string_view address;
  if (!AddressTally::address_in(identification, &address))
    return std::nullopt;
  return NodeTable::key_of(address);
}

std::optional<std::string_view> Counters::address_of(System system) const {
  if (!nodes_ || !system)
    return std::nullopt;
  return (*nodes_)[*system].address();
}
