// Feeds arbitrary bytes through the whole analysis (reader, tracker, tally,
// report) into memory along every path the pass has (each scanner engine,
// with and without the reader's and the tracker's fast paths), with reads of
// a size taken from the first byte, and checks each report against the one
// made from the reference reader's lines, read one character at a time; and
// the reader's lines, with whether each is a later piece of a long run,
// against the reference reader's. Then the JSON report of the same bytes
// must be one valid JSON document (held against the small checker of the
// test code: the target cannot start a parser per input). Any difference,
// invalid document, crash or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binkd_line.h"
#include "testing/json_check.h"
#include "testing/test_logs.h"

namespace {

void check(const std::string &report, const std::string &reference, const PassPath &path,
           size_t read_size) {
  if (report == reference)
    return;
  fprintf(stderr, "reports differ (%s, reads of %zu)\n--- pass\n%s\n--- reference\n%s\n", path.name,
          read_size, report.c_str(), reference.c_str());
  abort();
}

void check_lines(const std::string &log, ScanEngine engine, size_t read_size,
                 FirstPieceOnly first_piece_only) {
  const std::vector<ReferenceLine> reference = reference_read(log, first_piece_only);
  const std::vector<ReferenceLine> lines = reader_lines(log, engine, read_size, first_piece_only);
  bool same = lines.size() == reference.size();
  for (size_t i = 0; same && i < lines.size(); i++)
    same = lines[i].text == reference[i].text && lines[i].later_piece == reference[i].later_piece;
  if (same)
    return;
  fprintf(stderr, "lines differ (%s, reads of %zu): %zu lines, the reference %zu\n",
          name_of(engine), read_size, lines.size(), reference.size());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Sizes around a 64-byte word of marks, a line of 256 and the character
  // it may lose, and a block of 64 KiB; 0 hands out all at once.
  static const size_t read_sizes[] = {0, 1, 2, 7, 63, 64, 65, 255, 256, 257, 258, 4096, 65535};
  static const std::vector<PassPath> paths = every_pass_path();
  size_t read_size =
      size > 0 ? read_sizes[data[0] % (sizeof read_sizes / sizeof read_sizes[0])] : 0;
  std::string log(reinterpret_cast<const char *>(data), size);
  std::string reference = reference_report_of(log);
  for (const PassPath &path : paths)
    check(report_of(log, read_size, path), reference, path, read_size);
  for (ScanEngine engine : scan_engines()) {
    check_lines(log, engine, read_size, nullptr);
    check_lines(log, engine, read_size, is_binkd_line);
  }
  std::string json = json_report_of(log, read_size);
  std::string why;
  if (!json_is_valid(json, &why)) {
    fprintf(stderr, "invalid JSON report (%s)\n%s\n", why.c_str(), json.c_str());
    abort();
  }
  return 0;
}
