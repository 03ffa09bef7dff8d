// The scalar engine: each byte pair looked up in the pair tables, which
// marks exactly the places where a phrase's first two bytes stand.
#include "scan_engines.h"

namespace {

const PhraseSet ALL_PHRASES = (PhraseSet{1} << PH_COUNT) - 1;

class ScalarChunker {
 public:
  ChunkMarks chunk(const unsigned char *s) {
    ChunkMarks m = {0, 0, 0, 0};
    for (unsigned k = 0; k < 64; k++) {
      PhraseSet cand = pair_candidates(s + k, ALL_PHRASES);
      m.line_feeds |= static_cast<uint64_t>(s[k] == '\n') << k;
      m.colons |= static_cast<uint64_t>(s[k] == ':') << k;
      m.every_line_starts |= static_cast<uint64_t>((cand & ANY_LINE_PHRASES) != 0) << k;
      m.phrase_starts |= static_cast<uint64_t>(cand != 0) << k;
      least_ = s[k] < least_ ? s[k] : least_;
    }
    return m;
  }
  bool saw_zero() const { return least_ == 0; }

 private:
  unsigned char least_ = 0xFF;
};

}  // namespace

bool mark_scalar(const unsigned char *s, size_t n, const PhraseScanner::Marks &marks) {
  ScalarChunker chunker;
  return mark_chunks(chunker, s, n, marks);
}
