// Every count of the pass, in one place: each call adds to the totals, to
// the row of the current day and to the row of the system it is given
// together, so that the per-day and per-node tables add up to the totals by
// construction. The trackers count here and nowhere else.
//
// The date capture feeds the current date; the day table and the node
// table are kept only when asked for, and cost a test of a pointer when
// they are not.
#ifndef QUORVEL_COUNTERS_H
#define QUORVEL_COUNTERS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "address_tally.h"
#include "day_table.h"
#include "log_totals.h"
#include "node_table.h"

// Which tables beside the totals and the address tally are kept.
struct CounterTables {
  bool nodes = false;
  bool days = false;
};

// The remote system a count belongs to: its row of the node table, or none
// (no session yet, a session line without an address, or no node table).
using System = std::optional<NodeId>;

class Counters {
 public:
  // The tally's and the tables' index key, if given; otherwise each draws
  // its own.
  explicit Counters(CounterTables tables = {}, std::optional<TallyKey> key = std::nullopt);
  // Not moved: the node table keeps a pointer to the tally.
  Counters(Counters &&) = delete;
  Counters &operator=(Counters &&) = delete;

  // The date capture took date (columns 2-7 of a dated line): the first
  // one is the log's first date, every later one its last date so far.
  void take_date(std::string_view date) {
    (dated_ ? totals_.last_date : totals_.first_date).assign(date);
    second_date_ = dated_;
    dated_ = true;
    if (days_)
      days_->take_date(date);
  }
  bool dated() const { return dated_; }
  // The date the capture holds, as the date range writes it.
  std::string_view date() const {
    return second_date_ ? totals_.last_date.view() : totals_.first_date.view();
  }

  // A call set up in direction: INCOMING counts in, any other out.
  void call(CallDirection direction) {
    if (direction == CallDirection::INCOMING) {
      totals_.calls_in++;
      if (days_)
        days_->count_call_in();
    } else {
      totals_.calls_out++;
      if (days_)
        days_->count_call_out();
    }
  }
  void to_bbs() {
    totals_.to_bbs++;
    if (days_)
      days_->count_to_bbs();
  }
  // A call that ended without a mail session; it is the system's failed
  // call where one is given.
  void null(System system = std::nullopt);
  void null(std::string_view address);
  void freq(System system);
  void bytes(uint64_t sent, uint64_t received, System system);
  void bytes(uint64_t sent, uint64_t received, std::string_view address);

  // A session line in direction for the remote's identification text
  // (which holds its address between "(" and "@"): recorded in the address
  // tally, counted in the day's row and as in or out for the system, whose
  // row is returned (none where the text holds no address).
  System session(CallDirection direction, std::string_view identification);

  // The key of the address in an identification text, as the tally and
  // the node table key it; none where the text holds no address.
  static std::optional<std::string_view> address_key(std::string_view identification);
  // The system's key, where there is a node table and a system.
  std::optional<std::string_view> address_of(System system) const;
  // address_key(identification) for the system that session() has just
  // returned for it: with a node table, the key its row holds, so that the
  // text is not looked over for the address again.
  std::optional<std::string_view> session_address(System counted,
                                                  std::string_view identification) const {
    return nodes_ ? address_of(counted) : address_key(identification);
  }

  const LogTotals &totals() const { return totals_; }
  AddressTally &tally() { return tally_; }
  // The tables, null where they are not kept.
  const NodeTable *nodes() const { return nodes_.get(); }
  const DayTable *days() const { return days_.get(); }

 private:
  LogTotals totals_;
  AddressTally tally_;
  std::unique_ptr<NodeTable> nodes_;
  std::unique_ptr<DayTable> days_;
  bool dated_ = false;
  bool second_date_ = false;
};

#endif
