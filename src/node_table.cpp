#include "node_table.h"

#include <cstring>

std::string_view NodeTable::key_of(std::string_view address) {
  return address.substr(0, address.find('@')).substr(0, NodeRow::KEY_MAX);
}

NodeRow &NodeTable::row(std::string_view address, std::string_view date, NodeId *id) {
  const std::string_view key = key_of(address);
  const uint32_t rows = static_cast<uint32_t>(rows_.size());
  const uint32_t n =
      index_.find_or_add(key, rows, [this](uint32_t i) { return rows_[i].address(); });
  if (n == rows) {
    NodeRow added = {};
    memcpy(added.key_chars, key.data(), key.size());
    added.key_len = static_cast<uint8_t>(key.size());
    added.first.assign(date);
    rows_.push_back(added);
  }
  *id = NodeId{n};
  return row(*id, date);
}

NodeId NodeTable::count_session(std::string_view address, CallDirection direction,
                                std::string_view date) {
  NodeId id;
  NodeRow &r = row(address, date, &id);
  if (direction == CallDirection::INCOMING)
    r.in++;
  else
    r.out++;
  return id;
}

NodeId NodeTable::count_failed(std::string_view address, std::string_view date) {
  NodeId id;
  row(address, date, &id).failed++;
  return id;
}

NodeId NodeTable::add_bytes(std::string_view address, uint64_t sent, uint64_t received,
                            std::string_view date) {
  NodeId id;
  NodeRow &r = row(address, date, &id);
  r.bytes_sent += sent;
  r.bytes_received += received;
  return id;
}

void NodeTable::count_failed(NodeId system, std::string_view date) { row(system, date).failed++; }

void NodeTable::count_freq(NodeId system, std::string_view date) { row(system, date).freqs++; }

void NodeTable::add_bytes(NodeId system, uint64_t sent, uint64_t received, std::string_view date) {
  NodeRow &r = row(system, date);
  r.bytes_sent += sent;
  r.bytes_received += received;
}
