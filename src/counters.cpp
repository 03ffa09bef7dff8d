#include "counters.h"

Counters::Counters(CounterTables tables, std::optional<TallyKey> key)
    : tally_(key ? AddressTally(*key) : AddressTally()) {
  if (tables.nodes) {
    nodes_ = key ? std::make_unique<NodeTable>(*key) : std::make_unique<NodeTable>();
    nodes_->find_rows_by(&tally_);
  }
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
  if (nodes_)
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
  if (nodes_)
    nodes_->add_bytes(address, sent, received, date());
}

// The tally's entry keeps the system's row once it has one, so that a
// system met again costs the tally's lookup alone. A system first met here
// gets a row outside the node table's index where no zero byte cuts its
// name short (the name is then its key): the node table finds it by that
// entry, for a count by address too.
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
  const ShortText &name = entry->name;
  NodeId system;
  if (name.holds_zero()) {  // a cut key: no entry has its name
    system = nodes_->count_session(name.view(), direction, date());
  } else if (const std::optional<NodeId> indexed = nodes_->find(name)) {
    system = *indexed;
    nodes_->count_session(system, direction, date());
  } else {
    system = nodes_->count_new_session(name, direction, date());
  }
  entry->node = system.row + 1;
  return system;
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
