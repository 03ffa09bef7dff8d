#include "node_table.h"

#include <cstring>

namespace {

// Date's first six characters, and their number; a whole date, as nearly
// every one is, as a piece of fixed length.
size_t copy_date(char (&chars)[NodeRow::DATE_MAX], std::string_view date) {
  if (date.size() >= NodeRow::DATE_MAX) {
    memcpy(chars, date.data(), NodeRow::DATE_MAX);
    return NodeRow::DATE_MAX;
  }
  if (!date.empty())  // an empty view may have no data to copy from
    memcpy(chars, date.data(), date.size());
  return date.size();
}

}  // namespace

std::string_view NodeTable::key_of(std::string_view address) {
  const size_t most = address.size() < NodeRow::KEY_MAX ? address.size() : NodeRow::KEY_MAX;
  size_t len = 0;
  while (len < most && address[len] != '@' && address[len] != '\0')
    len++;
  return address.substr(0, len);
}

NodeRow &NodeTable::row(std::string_view address, std::string_view date, NodeId *id) {
  // The key as a short text: its bytes, zero after them, as a row holds
  // them, so that a row is told by one comparison of fixed length (no key
  // holds a zero byte).
  const ShortText key(key_of(address));
  static_assert(sizeof key.bytes > NodeRow::KEY_MAX, "a key fits a short text");
  if (tally_ != nullptr) {
    const AddressEntry *entry = tally_->find(key);
    if (entry != nullptr && entry->node != 0) {
      *id = NodeId{entry->node - 1};
      return row(*id, date);
    }
  }
  const uint32_t rows = static_cast<uint32_t>(rows_.size());
  const uint32_t n =
      index_.find_or_add(key, rows, [this, &key](uint32_t i) { return row_has_key(i, key); });
  *id = NodeId{n};
  if (n == rows)
    return add_row(key, date);
  return row(*id, date);
}

NodeRow &NodeTable::add_row(const ShortText &key, std::string_view date) {
  NodeRow added = {};
  memcpy(added.key_chars, key.bytes, NodeRow::KEY_MAX);
  added.date_lens = static_cast<uint8_t>(copy_date(added.first_chars, date));
  rows_.push_back(added);
  return row(NodeId{static_cast<uint32_t>(rows_.size() - 1)}, date);
}

NodeId NodeTable::count_new_session(const ShortText &key, CallDirection direction,
                                    std::string_view date) {
  const NodeId id{static_cast<uint32_t>(rows_.size())};
  count_direction(add_row(key, date), direction);
  return id;
}

NodeRow &NodeTable::row_of_short_date(NodeRow &r, std::string_view date) {
  const size_t len = copy_date(r.last_chars, date);
  r.date_lens = static_cast<uint8_t>((r.date_lens & 15) | len << 4);
  return r;
}

NodeId NodeTable::count_session(std::string_view address, CallDirection direction,
                                std::string_view date) {
  NodeId id;
  count_direction(row(address, date, &id), direction);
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
