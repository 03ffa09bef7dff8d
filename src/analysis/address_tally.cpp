#include "analysis/address_tally.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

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

uint64_t rotate(uint64_t x, int by) { return x << by | x >> (64 - by); }

struct SipState {
  uint64_t v0, v1, v2, v3;
};

inline void sip_round(SipState *s) {
  s->v0 += s->v1;
  s->v1 = rotate(s->v1, 13) ^ s->v0;
  s->v0 = rotate(s->v0, 32);
  s->v2 += s->v3;
  s->v3 = rotate(s->v3, 16) ^ s->v2;
  s->v0 += s->v3;
  s->v3 = rotate(s->v3, 21) ^ s->v0;
  s->v2 += s->v1;
  s->v1 = rotate(s->v1, 17) ^ s->v2;
  s->v2 = rotate(s->v2, 32);
}

inline void sip_compress(SipState *s, uint64_t m) {
  s->v3 ^= m;
  sip_round(s);
  s->v0 ^= m;
}

// Four and eight bytes as little-endian numbers, whatever the machine's byte
// order; compilers make each a single load.
inline uint64_t load_half(const unsigned char *p) {
  return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8 |
         static_cast<uint64_t>(p[2]) << 16 | static_cast<uint64_t>(p[3]) << 24;
}

inline uint64_t load_word(const unsigned char *p) { return load_half(p) | load_half(p + 4) << 32; }

// The last len % 8 of the len bytes at p as a little-endian number: byte i
// of them at bits 8i. Read in at most three loads, which may overlap but
// never reach past the bytes, instead of one load a byte.
inline uint64_t load_rest(const unsigned char *p, size_t len) {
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

AddressEntry *entry_at(const AddressTally *tally, uint32_t number) {
  return tally->chunks[number >> CHUNK_SHIFT] + (number & (CHUNK_ENTRIES - 1));
}

bool has_name(const AddressEntry *e, const char *name, size_t len) {
  return memcmp(e->name, name, len) == 0 && e->name[len] == '\0';
}

// The slot of name in the index: the one holding its entry, or the empty
// slot where it belongs.
uint32_t *index_slot(AddressTally *tally, const char *name, size_t len) {
  uint32_t mask = tally->index_size - 1;
  uint32_t i = static_cast<uint32_t>(address_hash(tally->key, name, len)) & mask;
  for (uint32_t probes = 1;; probes++, i = (i + 1) & mask) {
    uint32_t *slot = &tally->index[i];
    if (*slot == 0 || has_name(entry_at(tally, *slot - 1), name, len)) {
      tally->probes += probes;
      return slot;
    }
  }
}

void grow_index(AddressTally *tally) {
  if (tally->index_size == 0)
    draw_key(tally->key);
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

// The end of an address row, " - %4d (%4.1f%%)" with the sessions and their
// share, depends on the sessions alone: the divisor is the same for the whole
// table. A hub's table has tens of thousands of rows but few distinct counts,
// so the ending of each small count is formatted once and then copied.
const uint32_t CACHED_COUNTS = 256;
const size_t ENDING_ROOM = 48;  // " - ", ten digits, " (", a share of up to 4e11, "%)"

struct RowEndings {
  double divisor;
  unsigned char len[CACHED_COUNTS];  // 0 while that count's ending is not made yet
  char text[CACHED_COUNTS][ENDING_ROOM];
};

void endings_init(RowEndings *endings, double divisor) {
  endings->divisor = divisor;
  memset(endings->len, 0, sizeof endings->len);
}

void put_row_ending(RowEndings *endings, uint32_t calls, ReportSink *out) {
  if (calls < CACHED_COUNTS && endings->len[calls] != 0) {
    sink_put(out, endings->text[calls], endings->len[calls]);
    return;
  }
  char text[ENDING_ROOM];
  int n = snprintf(text, sizeof text, " - %4d (%4.1f%%)", static_cast<int32_t>(calls),
                   static_cast<double>(calls) * 100 / endings->divisor);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof text)
    return;  // cannot happen: the longest ending takes 33 bytes
  sink_put(out, text, static_cast<size_t>(n));
  if (calls < CACHED_COUNTS) {
    memcpy(endings->text[calls], text, static_cast<size_t>(n));
    endings->len[calls] = static_cast<unsigned char>(n);
  }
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
  RowEndings endings;
  endings_init(&endings, divisor);
  for (const AddressEntry *e = tally->head; e != nullptr; e = e->next) {
    size_t len = strlen(e->name);
    sink_put(out, "\n", 1);
    sink_put_log_text(out, e->name, len);
    sink_put(out, "                    ", len <= 15 ? 15 - len : 20);
    put_row_ending(&endings, e->calls, out);
  }
  tally_release(tally);
}

uint64_t address_hash(const uint64_t key[2], const char *text, size_t len) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  SipState s = {key[0] ^ 0x736f6d6570736575u, key[1] ^ 0x646f72616e646f6du,
                key[0] ^ 0x6c7967656e657261u, key[1] ^ 0x7465646279746573u};
  size_t whole = len & ~static_cast<size_t>(7);
  for (size_t i = 0; i < whole; i += 8)
    sip_compress(&s, load_word(p + i));
  // The last word: the bytes left over, and the length in its top byte.
  sip_compress(&s, load_rest(p, len) | static_cast<uint64_t>(len) << 56);
  s.v2 ^= 0xff;
  sip_round(&s);
  sip_round(&s);
  sip_round(&s);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void tally_release(AddressTally *tally) {
  for (uint32_t i = 0; i < tally->chunk_count; i++)
    free(tally->chunks[i]);
  free(tally->chunks);
  free(tally->index);
  tally_init(tally);
}
