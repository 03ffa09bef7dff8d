// Reading the log block by block: on the calling thread, or with one thread
// reading blocks in order, workers scanning them ahead, and the calling
// thread running the tracker over them in file order. Each block holds whole
// lines; the part of a line at its end starts the next block.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "analysis/analysis.h"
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
  unsigned workers;
  unsigned sleeping_workers;
  bool input_done;
  bool read_failed;
  bool stopping;             // the report can no longer be written: no more blocks
  char *bounce;              // where the reader's reads land
  LineBuffer *worker_lines;  // each worker's scratch line
  char *last;                // what follows the last complete line, at the end of input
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
      // Waking a worker costs more than reading a block: a worker is woken
      // only when none is awake, and an awake one wakes the next if blocks
      // are left over.
      if (pl->sleeping_workers == pl->workers)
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

// Takes the next block to scan, if there is one, and wakes another worker
// if more are waiting. Returns false if there is none.
bool claim_block(Pipeline *pl, size_t *number) {
  if (pl->scan_count == pl->read_count)
    return false;
  *number = pl->scan_count++;
  if (pl->scan_count < pl->read_count && pl->sleeping_workers > 0)
    pl->worker_wake.notify_one();
  return true;
}

void worker_thread(Pipeline *pl, LineBuffer *line) {
  for (;;) {
    size_t number;
    {
      std::unique_lock<std::mutex> held(pl->lock);
      if (!claim_block(pl, &number)) {
        pl->sleeping_workers++;
        pl->worker_wake.wait(held, [pl] {
          return pl->stopping || pl->scan_count < pl->read_count || pl->input_done;
        });
        pl->sleeping_workers--;
        if (pl->stopping || !claim_block(pl, &number))
          break;
      }
    }
    Slot *slot = &pl->slots[number % pl->slot_count];
    scan_block(slot->buf, slot->have, slot->end, slot->lines_end, &slot->scan, line);
    std::lock_guard<std::mutex> held(pl->lock);
    slot->scanned = true;
    if (number == pl->tracked_count)
      pl->tracker_wake.notify_one();
  }
}

// The address tally on a thread of its own: the tracker hands it the
// identification lines of sessions in batches, in the order it met them, and
// the tally records them in that order, as the tracker would have.
const size_t BATCH_BYTES = 1 << 14;
const size_t BATCH_COUNT = 4;

struct AddressBatch {
  size_t used;
  unsigned char bytes[BATCH_BYTES];  // each line: two bytes of length, then its characters
};

}  // namespace

struct AddressQueue {
  AddressTally *tally;
  AddressBatch *batches;
  size_t filled;   // batches handed to the tally
  size_t emptied;  // batches it has recorded
  bool done;
  std::mutex lock;
  std::condition_variable tally_wake;
  std::condition_variable tracker_wake;
};

void queue_address(AddressQueue *queue, const char *line, size_t len) {
  AddressBatch *batch = &queue->batches[queue->filled % BATCH_COUNT];
  if (batch->used + 2 + len > BATCH_BYTES) {
    std::unique_lock<std::mutex> held(queue->lock);
    queue->filled++;
    queue->tally_wake.notify_one();
    queue->tracker_wake.wait(held,
                             [queue] { return queue->filled - queue->emptied < BATCH_COUNT; });
    batch = &queue->batches[queue->filled % BATCH_COUNT];
    batch->used = 0;
  }
  batch->bytes[batch->used] = static_cast<unsigned char>(len >> 8);
  batch->bytes[batch->used + 1] = static_cast<unsigned char>(len & 0xFF);
  memcpy(batch->bytes + batch->used + 2, line, len);
  batch->used += 2 + len;
}

namespace {

void tally_thread(AddressQueue *queue) {
  for (;;) {
    size_t number;
    {
      std::unique_lock<std::mutex> held(queue->lock);
      queue->tally_wake.wait(held,
                             [queue] { return queue->filled > queue->emptied || queue->done; });
      if (queue->filled == queue->emptied)
        return;
      number = queue->emptied;
    }
    const AddressBatch *batch = &queue->batches[number % BATCH_COUNT];
    for (size_t at = 0; at < batch->used;) {
      size_t len = static_cast<size_t>(batch->bytes[at]) << 8 | batch->bytes[at + 1];
      tally_record(queue->tally, reinterpret_cast<const char *>(batch->bytes + at + 2), len);
      at += 2 + len;
    }
    std::lock_guard<std::mutex> held(queue->lock);
    queue->emptied++;
    queue->tracker_wake.notify_one();
  }
}

// Hands the last lines to the tally and waits until it has recorded them.
void finish_tally(AddressQueue *queue, std::thread *thread) {
  {
    std::lock_guard<std::mutex> held(queue->lock);
    if (queue->batches[queue->filled % BATCH_COUNT].used > 0)
      queue->filled++;
    queue->done = true;
    queue->tally_wake.notify_one();
  }
  thread->join();
}

// The report's writes on a thread of their own: while the pass runs, what
// the sink hands to its write function is copied into one of a few buffers
// and written from there, in order, by the writer thread, so that the
// tracker does not wait for the system. A failed write is the sink's error
// from the next write on, and no more is written after it.
const size_t WRITE_BUFFERS = 4;

struct ReportWriter {
  ReportSink *out;
  int (*write)(void *context, const char *data, size_t len);  // the sink's own
  void *context;
  char *buffers;
  size_t lens[WRITE_BUFFERS];
  size_t queued;   // buffers handed to the writer
  size_t written;  // buffers it has written
  int error;
  bool done;
  std::mutex lock;
  std::condition_variable writer_wake;
  std::condition_variable tracker_wake;
};

int queue_write(void *context, const char *data, size_t len) {
  ReportWriter *w = static_cast<ReportWriter *>(context);
  while (len > 0) {
    size_t n = len < SINK_BUFFER_SIZE ? len : SINK_BUFFER_SIZE;
    size_t k;
    {
      std::unique_lock<std::mutex> held(w->lock);
      w->tracker_wake.wait(held, [w] { return w->queued - w->written < WRITE_BUFFERS; });
      if (w->error != 0)
        return w->error;
      k = w->queued % WRITE_BUFFERS;
    }
    memcpy(w->buffers + k * SINK_BUFFER_SIZE, data, n);
    w->lens[k] = n;
    std::lock_guard<std::mutex> held(w->lock);
    w->queued++;
    w->writer_wake.notify_one();
    data += n;
    len -= n;
  }
  std::lock_guard<std::mutex> held(w->lock);
  return w->error;
}

void writer_thread(ReportWriter *w) {
  int error = 0;
  for (;;) {
    size_t k;
    {
      std::unique_lock<std::mutex> held(w->lock);
      w->writer_wake.wait(held, [w] { return w->queued > w->written || w->done; });
      if (w->queued == w->written)
        return;
      k = w->written % WRITE_BUFFERS;
    }
    if (error == 0)
      error = w->write(w->context, w->buffers + k * SINK_BUFFER_SIZE, w->lens[k]);
    std::lock_guard<std::mutex> held(w->lock);
    w->error = error;
    w->written++;
    w->tracker_wake.notify_one();
  }
}

// Puts the writer between the sink and its write function.
void start_writer(ReportWriter *w, ReportSink *out, std::thread *thread) {
  w->out = out;
  w->write = out->write;
  w->context = out->context;
  out->write = queue_write;
  out->context = w;
  *thread = std::thread(writer_thread, w);
}

// Writes out what the sink holds, waits for the writer to write everything,
// and gives the sink its write function back.
void finish_writer(ReportWriter *w, std::thread *thread) {
  ReportSink *out = w->out;
  sink_flush(out);
  {
    std::lock_guard<std::mutex> held(w->lock);
    w->done = true;
    w->writer_wake.notify_one();
  }
  thread->join();
  out->write = w->write;
  out->context = w->context;
  if (out->error == 0)
    out->error = w->error;
}

void free_pipeline(Pipeline *pl) {
  for (size_t i = 0; pl->slots != nullptr && i < pl->slot_count; i++) {
    free(pl->slots[i].buf);
    free(pl->slots[i].scan.marks);
  }
  free(pl->slots);
  free(pl->bounce);
  free(pl->worker_lines);
  free(pl->last);
  delete pl;
}

// The blocks, marks and buffers of a pass of this shape, or null if memory
// runs out.
Pipeline *new_pipeline(ByteSource *source, const PassShape *shape) {
  Pipeline *pl = new Pipeline();
  pl->source = source;
  pl->block_size = shape->block_size;
  pl->slot_count = static_cast<size_t>(shape->workers) + 4;
  pl->workers = shape->workers;
  pl->slots = static_cast<Slot *>(calloc(pl->slot_count, sizeof(Slot)));
  pl->bounce = static_cast<char *>(malloc(BOUNCE_SIZE));
  pl->last = block_buffer(0);
  pl->worker_lines = static_cast<LineBuffer *>(malloc(shape->workers * sizeof(LineBuffer)));
  bool ok = pl->slots != nullptr && pl->bounce != nullptr && pl->last != nullptr &&
            pl->worker_lines != nullptr;
  for (size_t i = 0; ok && i < pl->slot_count; i++) {
    Slot *slot = &pl->slots[i];
    slot->buf = block_buffer(shape->block_size);
    slot->scan.marks = static_cast<LineMark *>(malloc(shape->marks_per_block * sizeof(LineMark)));
    slot->scan.mark_room = shape->marks_per_block;
    ok = slot->buf != nullptr && slot->scan.marks != nullptr;
  }
  if (ok)
    return pl;
  free_pipeline(pl);
  return nullptr;
}

ReportWriter *new_writer() {
  ReportWriter *writer = new ReportWriter();
  writer->buffers = static_cast<char *>(malloc(WRITE_BUFFERS * SINK_BUFFER_SIZE));
  if (writer->buffers != nullptr)
    return writer;
  delete writer;
  return nullptr;
}

void free_writer(ReportWriter *writer) {
  free(writer->buffers);
  delete writer;
}

AddressQueue *new_queue(AddressTally *tally) {
  AddressQueue *queue = new AddressQueue();
  queue->tally = tally;
  queue->batches = static_cast<AddressBatch *>(malloc(BATCH_COUNT * sizeof(AddressBatch)));
  if (queue->batches != nullptr) {
    queue->batches[0].used = 0;
    return queue;
  }
  delete queue;
  return nullptr;
}

void free_queue(AddressQueue *queue) {
  free(queue->batches);
  delete queue;
}

// The tracker's side: runs the tracker over each block once it is scanned,
// in file order, until the input ends or the report can no longer be
// written.
void track_blocks(Pipeline *pl, LogPass *pass) {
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
        return;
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
    // The reader, if it waits for room, is woken once half the blocks are
    // free, not for each one.
    if (pl->stopping || pl->read_count - pl->tracked_count <= pl->slot_count / 2)
      pl->reader_wake.notify_one();
    if (pl->stopping)
      return;
  }
}

bool read_threaded(ByteSource *source, LogPass *pass, const PassShape *shape) {
  Pipeline *pl = new_pipeline(source, shape);
  if (pl == nullptr)
    return false;
  // With workers to spare, the address tally and the report's writes get
  // threads of their own.
  ReportWriter *writer = nullptr;
  AddressQueue *queue = nullptr;
  bool ok = true;
  if (shape->workers >= 2) {
    writer = new_writer();
    queue = new_queue(&pass->tally);
    ok = writer != nullptr && queue != nullptr;
  }
  if (ok) {
    std::thread write;
    if (writer != nullptr)
      start_writer(writer, pass->out, &write);
    std::thread tally;
    if (queue != nullptr) {
      tally = std::thread(tally_thread, queue);
      pass->session.queue = queue;
    }
    std::thread reader(reader_thread, pl);
    std::thread *workers = new std::thread[shape->workers];
    for (unsigned i = 0; i < shape->workers; i++)
      workers[i] = std::thread(worker_thread, pl, &pl->worker_lines[i]);
    track_blocks(pl, pass);
    reader.join();
    for (unsigned i = 0; i < shape->workers; i++)
      workers[i].join();
    delete[] workers;
    if (!pl->stopping)
      pass_last_block(pass, pl->last, pl->last_len);
    ok = pl->stopping || !pl->read_failed;
    if (queue != nullptr) {
      finish_tally(queue, &tally);
      pass->session.queue = nullptr;
    }
    if (writer != nullptr)
      finish_writer(writer, &write);
  }
  if (writer != nullptr)
    free_writer(writer);
  if (queue != nullptr)
    free_queue(queue);
  free_pipeline(pl);
  return ok;
}

unsigned usable_cores = 0;

}  // namespace

void analysis_use_cores(unsigned cores) { usable_cores = cores; }

PassShape default_pass_shape() {
  unsigned cores = usable_cores != 0 ? usable_cores : std::thread::hardware_concurrency();
  PassShape shape;
  // Besides the workers, one thread reads and one tracks.
  shape.workers = 0;
  if (cores >= 2)
    shape.workers = cores - 2 < 1 ? 1 : cores - 2 > MAX_WORKERS ? MAX_WORKERS : cores - 2;
  shape.block_size = shape.workers == 0 ? READ_BLOCK_SIZE : PIPELINE_BLOCK_SIZE;
  shape.marks_per_block = shape.block_size / 64;
  return shape;
}

bool read_log_shaped(ByteSource *source, LogPass *pass, const PassShape *shape) {
  if (shape->workers == 0)
    return read_inline(source, pass, shape->block_size);
  return read_threaded(source, pass, shape);
}
