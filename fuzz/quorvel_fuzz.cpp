// Feeds arbitrary bytes through the whole analysis (reader, tracker, tally,
// report) into memory, with reads of a size taken from the first byte, and
// checks the report against the one made by reading the same bytes one
// character at a time. Any difference, crash or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const size_t read_sizes[] = {0, 1, 2, 7, 64, 255, 256, 257, 4096, 65536};
  size_t read_size = size > 0 ? read_sizes[data[0] % 10] : 0;
  std::string log(reinterpret_cast<const char *>(data), size);
  std::string fast = report_of(log, read_size);
  std::string reference = reference_report_of(log);
  if (fast != reference) {
    fprintf(stderr, "reports differ (reads of %zu)\n--- block reader\n%s\n--- reference\n%s\n",
            read_size, fast.c_str(), reference.c_str());
    abort();
  }
  return 0;
}
