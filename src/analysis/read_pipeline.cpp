// Reading the log block by block: on the calling thread, or with one thread
// reading blocks in order, workers scanning them ahead, and the calling
// thread running the tracker over them in file order. Each block holds whole
// lines; the part of a line at its end starts the next block.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "analysis/log_reader.h"

namespace {

// What a block leaves for the next one: part of a line, and a byte held back.
const size_t CARRY_ROOM = LINE_MAX_CHARS + 2;
const unsigned MAX_WORKERS = 6;
const size_t PIPELINE_BLOCK_SIZE = 1 << 17;
const size_t BOUNCE_SIZE = 1 << 16;

char *block_buffer(size_t block_size) {
  return static_cast<char *>(malloc(CARRY_ROOM + block_size + SCAN_PADDING));
}

// The whole pass on the calling thread: each read is a block.
bool read_inline(ByteSource *source, LogPass *pass, size_t block_size) {
  char *buf = block_buffer(block_size);
  if (buf == nullptr)
    return false;
  size_t have = 0;
  bool ok = true;
  for (;;) {
    long n = source_read(source, buf + have, block_size);
    if (n > 0 && pass->out->error == 0) {
      have += static_cast<size_t>(n);
      memset(buf + have, 0, SCAN_PADDING);
      size_t lines_end;
      size_t end = complete_lines_end(buf, have, &lines_end);
      pass_block(pass, buf, have, end, lines_end, nullptr);
      memmove(buf, buf + end, have - end);
      have -= end;
      continue;
    }
    ok = n >= 0;
    pass_last_block(pass, buf, have);
    break;
  }
  free(buf);
  return ok;
}

struct Slot {
  char *buf;
  size_t have;  // bytes in buf, the scanner's padding behind them
  size_t end;   // the complete lines end here
  size_t lines_end;
  bool scanned;
  BlockScan scan;
};

// The blocks in flight and who may touch which: the reader fills block
// number read_count, the workers scan the blocks from scan_count on, the
// tracker runs over block number tracked_count once it is scanned. A slot is
// reused once the tracker is done with its block.
struct Pipeline {
  ByteSource *source;
  size_t block_size;
  Slot *slots;
  size_t slot_count;
  std::mutex lock;
  std::condition_variable reader_wake;
  std::condition_variable worker_wake;
  std::condition_variable tracker_wake;
  size_t read_count;
  size_t scan_count;
  size_t tracked_count;
  bool input_done;
  bool read_failed;
  bool stopping;  // the report can no longer be written: no more blocks
  char *bounce;   // where the reader's reads land
  char *last;     // what follows the last complete line, at the end of input
  size_t last_len;
};

// Reads into dst until room bytes are there or the input ends. *state: 1 if
// more may follow, 0 at the end, -1 after a failed read. Each read goes
// through the small buffer bounce and is copied on from there: the system
// copies into memory that is already in the cache several times faster than
// into a block that has left it.
size_t fill(ByteSource *source, char *bounce, char *dst, size_t room, int *state) {
  size_t got = 0;
  *state = 1;
  while (got < room) {
    size_t want = room - got < BOUNCE_SIZE ? room - got : BOUNCE_SIZE;
    long n = source_read(source, bounce, want);
    if (n <= 0) {
      *state = n == 0 ? 0 : -1;
      break;
    }
    memcpy(dst + got, bounce, static_cast<size_t>(n));
    got += static_cast<size_t>(n);
  }
  return got;
}

void reader_thread(Pipeline *pl) {
  char *carry = pl->last;
  size_t carry_len = 0;
  for (;;) {
    Slot *slot;
    {
      std::unique_lock<std::mutex> held(pl->lock);
      pl->reader_wake.wait(held, [pl] {
        return pl->stopping || pl->read_count - pl->tracked_count < pl->slot_count;
      });
      if (pl->stopping)
        break;
      slot = &pl->slots[pl->read_count % pl->slot_count];
    }
    memcpy(slot->buf, carry, carry_len);
    int state;
    size_t got = fill(pl->source, pl->bounce, slot->buf + carry_len, pl->block_size, &state);
    slot->have = carry_len + got;
    memset(slot->buf + slot->have, 0, SCAN_PADDING);
    slot->end = complete_lines_end(slot->buf, slot->have, &slot->lines_end);
    carry_len = slot->have - slot->end;
    memcpy(carry, slot->buf + slot->end, carry_len);
    std::lock_guard<std::mutex> held(pl->lock);
    if (got > 0) {
      slot->scanned = false;
      pl->read_count++;
      pl->worker_wake.notify_one();
    }
    if (state != 1) {
      pl->input_done = true;
      pl->read_failed = state < 0;
      pl->last_len = carry_len;
      pl->worker_wake.notify_all();
      pl->tracker_wake.notify_one();
      break;
    }
  }
}

void worker_thread(Pipeline *pl) {
  LineBuffer *line = static_cast<LineBuffer *>(malloc(sizeof(LineBuffer)));
  for (;;) {
    size_t number;
    {
      std::unique_lock<std::mutex> held(pl->lock);
      pl->worker_wake.wait(
          held, [pl] { return pl->stopping || pl->scan_count < pl->read_count || pl->input_done; });
      if (pl->stopping || pl->scan_count == pl->read_count)
        break;
      number = pl->scan_count++;
    }
    Slot *slot = &pl->slots[number % pl->slot_count];
    scan_block(slot->buf, slot->have, slot->end, slot->lines_end, &slot->scan, line);
    std::lock_guard<std::mutex> held(pl->lock);
    slot->scanned = true;
    if (number == pl->tracked_count)
      pl->tracker_wake.notify_one();
  }
  free(line);
}

bool read_threaded(ByteSource *source, LogPass *pass, const PassShape *shape) {
  Pipeline *pl = new Pipeline();
  pl->source = source;
  pl->block_size = shape->block_size;
  pl->slot_count = static_cast<size_t>(shape->workers) + 4;
  pl->slots = static_cast<Slot *>(calloc(pl->slot_count, sizeof(Slot)));
  pl->bounce = static_cast<char *>(malloc(BOUNCE_SIZE));
  pl->last = block_buffer(0);
  bool ok = pl->slots != nullptr && pl->bounce != nullptr && pl->last != nullptr;
  for (size_t i = 0; ok && i < pl->slot_count; i++) {
    Slot *slot = &pl->slots[i];
    slot->buf = block_buffer(shape->block_size);
    slot->scan.marks = static_cast<LineMark *>(malloc(shape->marks_per_block * sizeof(LineMark)));
    slot->scan.mark_room = shape->marks_per_block;
    ok = slot->buf != nullptr && slot->scan.marks != nullptr;
  }
  if (ok) {
    std::thread reader(reader_thread, pl);
    std::thread *workers = new std::thread[shape->workers];
    for (unsigned i = 0; i < shape->workers; i++)
      workers[i] = std::thread(worker_thread, pl);
    for (;;) {
      Slot *slot;
      {
        std::unique_lock<std::mutex> held(pl->lock);
        pl->tracker_wake.wait(held, [pl] {
          return (pl->tracked_count < pl->read_count &&
                  pl->slots[pl->tracked_count % pl->slot_count].scanned) ||
                 (pl->input_done && pl->tracked_count == pl->read_count);
        });
        if (pl->tracked_count == pl->read_count)
          break;
        slot = &pl->slots[pl->tracked_count % pl->slot_count];
      }
      pass_block(pass, slot->buf, slot->have, slot->end, slot->lines_end, &slot->scan);
      std::lock_guard<std::mutex> held(pl->lock);
      pl->tracked_count++;
      if (pass->out->error != 0) {
        // Nothing more reaches the report: the rest of the log is not read.
        pl->stopping = true;
        pl->worker_wake.notify_all();
      }
      pl->reader_wake.notify_one();
      if (pl->stopping)
        break;
    }
    reader.join();
    for (unsigned i = 0; i < shape->workers; i++)
      workers[i].join();
    delete[] workers;
    if (!pl->stopping)
      pass_last_block(pass, pl->last, pl->last_len);
    ok = pl->stopping || !pl->read_failed;
  }
  for (size_t i = 0; pl->slots != nullptr && i < pl->slot_count; i++) {
    free(pl->slots[i].buf);
    free(pl->slots[i].scan.marks);
  }
  free(pl->slots);
  free(pl->bounce);
  free(pl->last);
  delete pl;
  return ok;
}

}  // namespace

PassShape default_pass_shape() {
  unsigned cores = std::thread::hardware_concurrency();
  PassShape shape;
  // Besides the workers, one thread reads and one tracks.
  shape.workers = 0;
  if (cores >= 2)
    shape.workers = cores - 2 < 1 ? 1 : cores - 2 > MAX_WORKERS ? MAX_WORKERS : cores - 2;
  shape.block_size = shape.workers == 0 ? READ_BLOCK_SIZE : PIPELINE_BLOCK_SIZE;
  shape.marks_per_block = shape.block_size / 32;
  return shape;
}

bool read_log_shaped(ByteSource *source, LogPass *pass, const PassShape *shape) {
  if (shape->workers == 0)
    return read_inline(source, pass, shape->block_size);
  return read_threaded(source, pass, shape);
}
