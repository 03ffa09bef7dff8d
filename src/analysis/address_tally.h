// The remote systems met in mail sessions, keyed by the network address
// written between "(" and "@" on their identification line, in order of first
// appearance, with the number of sessions of each; and the closing address
// table of the report.
#ifndef QUORVEL_ADDRESS_TALLY_H
#define QUORVEL_ADDRESS_TALLY_H

#include <cstddef>
#include <cstdint>

#include "analysis/analysis.h"
#include "analysis/report_sink.h"

const size_t ADDRESS_NAME_MAX = 19;

struct AddressEntry {
  char name[ADDRESS_NAME_MAX + 1];  // the address's first 19 characters
  uint32_t calls;                   // sessions counted on it
  AddressEntry *next;               // the entry that appeared after it
};

// Entries are obtained in chunks; a hash index beside the list finds an
// address in constant time, so a hub that meets tens of thousands of systems
// is not slowed down by them. The index's hash is keyed afresh for every
// tally: the addresses come from the remote systems, and a log whose
// addresses were chosen to collide under a fixed hash would make every
// record walk a long run of slots.
struct AddressTally {
  AddressEntry *head;
  AddressEntry *tail;
  uint32_t count;
  AddressEntry **chunks;
  uint32_t chunk_count;
  uint32_t chunk_room;
  uint32_t *index;  // open addressing; a slot holds entry number + 1, or 0
  uint32_t index_size;
  uint64_t key[2];  // the index's hash key, drawn when the index is first built
  uint64_t probes;  // index slots looked at so far, a measure of its work
};

void tally_init(AddressTally *tally);

// Counts one session for the address on an identification line. A line
// without "@", or without "(", records nothing.
void tally_record(AddressTally *tally, const char *line, size_t len);

// Prints the table header and one row per address, then releases the list.
void tally_print_and_release(AddressTally *tally, const LogTotals *totals, ReportSink *out);

// Releases the list without printing it.
void tally_release(AddressTally *tally);

// The index's hash of the len bytes at text under key: SipHash-1-3.
uint64_t address_hash(const uint64_t key[2], const char *text, size_t len);

#endif
