#include "analysis/address_tally.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t CHUNK_SHIFT = 10;
const uint32_t CHUNK_ENTRIES = 1u << CHUNK_SHIFT;

void *checked_realloc(void *p, size_t size) {
  void *q = realloc(p, size);
  if (q == nullptr) {
    fputs("quorvel: out of memory\n", stderr);
    exit(255);
  }
  return q;
}

uint32_t hash_name(const char *name, size_t len) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < len; i++)
    h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return h;
}

AddressEntry *entry_at(const AddressTally *tally, uint32_t number) {
  return tally->chunks[number >> CHUNK_SHIFT] + (number & (CHUNK_ENTRIES - 1));
}

// The slot of name in the index: the one holding its entry, or the empty
// slot where it belongs.
uint32_t *index_slot(const AddressTally *tally, const char *name, size_t len) {
  uint32_t mask = tally->index_size - 1;
  for (uint32_t i = hash_name(name, len) & mask;; i = (i + 1) & mask) {
    uint32_t *slot = &tally->index[i];
    if (*slot == 0)
      return slot;
    const AddressEntry *e = entry_at(tally, *slot - 1);
    if (memcmp(e->name, name, len) == 0 && e->name[len] == '\0')
      return slot;
  }
}

void grow_index(AddressTally *tally) {
  uint32_t size = tally->index_size == 0 ? 1024 : tally->index_size * 2;
  free(tally->index);
  tally->index = static_cast<uint32_t *>(checked_realloc(nullptr, size * sizeof(uint32_t)));
  memset(tally->index, 0, size * sizeof(uint32_t));
  tally->index_size = size;
  for (uint32_t n = 0; n < tally->count; n++) {
    const AddressEntry *e = entry_at(tally, n);
    *index_slot(tally, e->name, strlen(e->name)) = n + 1;
  }
}

AddressEntry *new_entry(AddressTally *tally, const char *name, size_t len) {
  uint32_t n = tally->count;
  if ((n & (CHUNK_ENTRIES - 1)) == 0) {
    if (tally->chunk_count == tally->chunk_room) {
      tally->chunk_room = tally->chunk_room == 0 ? 16 : tally->chunk_room * 2;
      tally->chunks = static_cast<AddressEntry **>(
          checked_realloc(tally->chunks, tally->chunk_room * sizeof(AddressEntry *)));
    }
    tally->chunks[tally->chunk_count++] =
        static_cast<AddressEntry *>(checked_realloc(nullptr, CHUNK_ENTRIES * sizeof(AddressEntry)));
  }
  AddressEntry *e = entry_at(tally, n);
  memcpy(e->name, name, len);
  e->name[len] = '\0';
  e->calls = 0;
  e->next = nullptr;
  if (tally->tail != nullptr)
    tally->tail->next = e;
  else
    tally->head = e;
  tally->tail = e;
  tally->count = n + 1;
  return e;
}

}  // namespace

void tally_init(AddressTally *tally) { memset(tally, 0, sizeof *tally); }

void tally_record(AddressTally *tally, const char *line, size_t len) {
  const char *open = static_cast<const char *>(memchr(line, '(', len));
  if (open == nullptr)
    return;
  const char *start = open + 1;
  const char *stop = line + len;
  const char *at = static_cast<const char *>(memchr(start, '@', static_cast<size_t>(stop - start)));
  // Only a line that holds "@" somewhere is recorded; an "@" before the "("
  // does not end the address.
  if (at == nullptr && memchr(line, '@', static_cast<size_t>(open - line)) == nullptr)
    return;
  size_t name_len = static_cast<size_t>((at != nullptr ? at : stop) - start);
  if (name_len > ADDRESS_NAME_MAX)
    name_len = ADDRESS_NAME_MAX;

  if (tally->count * 2 >= tally->index_size)
    grow_index(tally);
  uint32_t *slot = index_slot(tally, start, name_len);
  if (*slot == 0) {
    new_entry(tally, start, name_len);
    *slot = tally->count;
  }
  entry_at(tally, *slot - 1)->calls++;
}

void tally_print_and_release(AddressTally *tally, const LogTotals *totals, ReportSink *out) {
  uint32_t total = totals->calls_in - totals->to_bbs + totals->calls_out;
  sink_printf(out, "\n\nAddress          Calls (%%) [Total mailer connections: %d]",
              static_cast<int32_t>(total));
  double divisor = static_cast<double>(totals->calls_in) - static_cast<double>(totals->to_bbs) +
                   static_cast<double>(totals->calls_out);
  for (const AddressEntry *e = tally->head; e != nullptr; e = e->next) {
    size_t len = strlen(e->name);
    sink_put(out, "\n", 1);
    sink_put_log_text(out, e->name, len);
    sink_put(out, "                    ", len <= 15 ? 15 - len : 20);
    sink_printf(out, " - %4d (%4.1f%%)", static_cast<int32_t>(e->calls),
                static_cast<double>(e->calls) * 100 / divisor);
  }
  tally_release(tally);
}

void tally_release(AddressTally *tally) {
  for (uint32_t i = 0; i < tally->chunk_count; i++)
    free(tally->chunks[i]);
  free(tally->chunks);
  free(tally->index);
  tally_init(tally);
}
