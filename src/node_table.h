// The figures per remote system: one row per system, keyed by its address
// as the address tally keys it (the text up to "@", its first 19
// characters), in the order in which something first counted for it, with
// its sessions in and out, its failed calls, its file requests, the bytes
// sent to it and received from it, and the dates of the first and the last
// line that counted for it.
//
// A system gets its row from the first count by its address, which returns
// the row for the counts that follow in its session (file requests, bytes),
// so that those need no lookup.
#ifndef QUORVEL_NODE_TABLE_H
#define QUORVEL_NODE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>

#include "address_tally.h"
#include "keyed_index.h"
#include "log_totals.h"
#include "table_date.h"

// 64 bytes, so that 100,000 systems take about 6.5 MiB.
struct NodeRow {
  static const size_t KEY_MAX = AddressEntry::NAME_MAX;
  static const size_t DATE_MAX = TableDate::MAX;
  uint64_t bytes_sent;  // both wrap modulo 2^64, as the totals do
  uint64_t bytes_received;
  uint32_t in;   // sessions by "Connection from"
  uint32_t out;  // sessions by "Connected to"
  uint32_t failed;
  uint32_t freqs;
  char key_chars[KEY_MAX];  // the key, padded with zero bytes
  char first_chars[DATE_MAX];
  char last_chars[DATE_MAX];
  uint8_t date_lens;  // the first date's length in the low four bits, the last's above

  std::string_view address() const {
    return std::string_view(key_chars, strnlen(key_chars, KEY_MAX));
  }
  std::string_view first_date() const { return std::string_view(first_chars, date_lens & 15); }
  std::string_view last_date() const { return std::string_view(last_chars, date_lens >> 4); }
};

static_assert(sizeof(NodeRow) <= 64, "a row of the node table grew");

// A system's row, as a count by address returns it.
struct NodeId {
  uint32_t row;
};

class NodeTable {
 public:
  using const_iterator = std::deque<NodeRow>::const_iterator;

  // The index's key is drawn from the standard library's random source.
  NodeTable() = default;
  // The index's key is the one given.
  explicit NodeTable(const HashKey &key) : index_(key) {}

  // The key of an address: the text up to its first "@", at most 19
  // characters of it, and, as the address table shows a key, up to its
  // first zero byte.
  static std::string_view key_of(std::string_view address);

  // The counts by address, on the date the date capture holds; each
  // returns the system's row. A session's direction is that of its line:
  // INCOMING for "Connection from", any other for "Connected to".
  NodeId count_session(std::string_view address, CallDirection direction, std::string_view date);
  NodeId count_failed(std::string_view address, std::string_view date);
  NodeId add_bytes(std::string_view address, uint64_t sent, uint64_t received,
                   std::string_view date);

  // The counts by address find a row first through the entry of tally
  // whose name is the key, by the row number it keeps (AddressEntry::node),
  // then by the index. Without a tally, the index finds every row.
  void find_rows_by(AddressTally *tally) { tally_ = tally; }

  // The row of key (an address's key, as key_of() gives it) where the
  // index holds one, or none; nothing is counted.
  std::optional<NodeId> find(const ShortText &key) {
    const std::optional<uint32_t> n =
        index_.find(key, [this, &key](uint32_t i) { return row_has_key(i, key); });
    if (!n)
      return std::nullopt;
    return NodeId{*n};
  }
  // The session of a system that has no row yet, under key (as find()
  // takes it): its row is added outside the index. The caller keeps its
  // number in the tally's entry of that name, by which the counts by
  // address find it.
  NodeId count_new_session(const ShortText &key, CallDirection direction, std::string_view date);

  // The counts for a system counted before, in line: each is an addition
  // and a copy of the date into a row found by its number.
  void count_session(NodeId system, CallDirection direction, std::string_view date) {
    count_direction(row(system, date), direction);
  }
  void count_failed(NodeId system, std::string_view date) { row(system, date).failed++; }
  void count_freq(NodeId system, std::string_view date) { row(system, date).freqs++; }
  void add_bytes(NodeId system, uint64_t sent, uint64_t received, std::string_view date) {
    NodeRow &r = row(system, date);
    r.bytes_sent += sent;
    r.bytes_received += received;
  }

  // The rows, in order of first count.
  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  size_t size() const { return rows_.size(); }
  const NodeRow &operator[](NodeId system) const { return rows_[system.row]; }

 private:
  friend struct TableProbes;

  // The system's row, added with its first date if it is new; its last
  // date is date.
  NodeRow &row(std::string_view address, std::string_view date, NodeId *id);
  // A row added for key, which no row has, with date as its first and its
  // last date.
  NodeRow &add_row(const ShortText &key, std::string_view date);
  // INCOMING counts in, any other direction out.
  static void count_direction(NodeRow &r, CallDirection direction) {
    if (direction == CallDirection::INCOMING)
      r.in++;
    else
      r.out++;
  }
  // A whole date, as nearly every one is, is copied by its fixed length.
  NodeRow &row(NodeId system, std::string_view date) {
    NodeRow &r = rows_[system.row];
    if (date.size() >= NodeRow::DATE_MAX) {
      memcpy(r.last_chars, date.data(), NodeRow::DATE_MAX);
      r.date_lens = static_cast<uint8_t>((r.date_lens & 15) | NodeRow::DATE_MAX << 4);
      return r;
    }
    return row_of_short_date(r, date);
  }
  // The row with a last date shorter than a whole one.
  static NodeRow &row_of_short_date(NodeRow &r, std::string_view date);
  // Whether row i's key is key (a row holds its key padded with zero bytes,
  // as a short text does).
  bool row_has_key(uint32_t i, const ShortText &key) const {
    return memcmp(rows_[i].key_chars, key.bytes, NodeRow::KEY_MAX) == 0;
  }

  std::deque<NodeRow> rows_;  // in chunks: no large copy as it grows
  KeyedIndex index_;
  AddressTally *tally_ = nullptr;
};

#endif
