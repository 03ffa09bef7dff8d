// Feeds arbitrary bytes through the whole analysis (reader, tracker, tally,
// report) into memory and checks the report against the one made by reading
// the same bytes one character at a time: once as the program reads on one
// core (reads of a size taken from the first byte), and once in small
// blocks, on the calling thread or spread over up to three workers (workers,
// block size and marks per block taken from the second byte), so that a
// fuzz-sized input crosses many block boundaries.
// Any difference, crash or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/analysis.h"
#include "analysis/test_support.h"

namespace {

void check(const std::string &report, const std::string &reference, const char *how, size_t a,
           size_t b, size_t c) {
  if (report == reference)
    return;
  fprintf(stderr, "reports differ (%s %zu %zu %zu)\n--- block reader\n%s\n--- reference\n%s\n", how,
          a, b, c, report.c_str(), reference.c_str());
  abort();
}

}  // namespace

// The pass as the program runs it is checked on one thread, where it runs
// fastest; the threads are exercised by the shaped pass, whose workers the
// input chooses.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  analysis_use_cores(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const size_t read_sizes[] = {0, 1, 2, 7, 64, 255, 256, 257, 4096, 65536};
  static const size_t block_sizes[] = {1, 2, 5, 31, 64, 255, 256, 257, 258, 700, 4096};
  static const size_t mark_rooms[] = {1, 2, 3, 8, 64, 4096};
  size_t read_size = size > 0 ? read_sizes[data[0] % 10] : 0;
  unsigned shape = size > 1 ? data[1] : 0;
  unsigned workers = shape % 4;
  size_t block_size = block_sizes[shape / 4 % 11];
  size_t mark_room = mark_rooms[shape / 44 % 6];
  std::string log(reinterpret_cast<const char *>(data), size);
  std::string reference = reference_report_of(log);
  check(report_of(log, read_size), reference, "reads of", read_size, 0, 0);
  check(shaped_report_of(log, workers, block_size, mark_room, read_size), reference,
        "workers, block size, marks", workers, block_size, mark_room);
  return 0;
}
