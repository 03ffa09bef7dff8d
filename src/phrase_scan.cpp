#include "phrase_scan.h"

#include <cstring>

#include "scan_engines.h"

namespace {

// Each phrase's bytes, zero-padded, and which of them belong to it (0xFF),
// compared eight at a time.
struct PhraseBytes {
  static const size_t ROOM = 48;
  unsigned char text[PH_COUNT][ROOM];
  unsigned char mask[PH_COUNT][ROOM];
};

constexpr PhraseBytes make_phrase_bytes() {
  PhraseBytes b{};
  for (int p = 0; p < PH_COUNT; p++)
    for (size_t k = 0; k < PHRASE_TEXTS[p].size(); k++) {
      b.text[p][k] = static_cast<unsigned char>(PHRASE_TEXTS[p][k]);
      b.mask[p][k] = 0xFF;
    }
  return b;
}

constexpr bool phrases_fit(size_t room) {
  for (std::string_view text : PHRASE_TEXTS)
    if (text.size() > room)
      return false;
  return true;
}
static_assert(phrases_fit(PhraseBytes::ROOM), "every phrase fits its bytes");

constexpr PhraseBytes PHRASE_BYTES = make_phrase_bytes();

inline uint64_t word_at(const unsigned char *p) {
  uint64_t w;
  memcpy(&w, p, sizeof w);
  return w;
}

// Whether phrase p stands at s, within the room bytes of text from there on.
// The padding behind the text makes the eight-byte loads safe.
inline bool phrase_at(const unsigned char *s, size_t room, int p) {
  size_t len = PHRASE_TEXTS[p].size();
  if (len > room)
    return false;
  // Every phrase has a first word: most candidates that are not the phrase
  // differ there, and most phrases end there.
  if (((word_at(s) ^ word_at(PHRASE_BYTES.text[p])) & word_at(PHRASE_BYTES.mask[p])) != 0)
    return false;
  for (size_t k = 8; k < len; k += 8) {
    uint64_t differ = word_at(s + k) ^ word_at(PHRASE_BYTES.text[p] + k);
    if ((differ & word_at(PHRASE_BYTES.mask[p] + k)) != 0)
      return false;
  }
  return true;
}

// The three phrases that begin "BINK ", which the normalised tag puts on
// nearly every line: the byte after "BINK " tells which one can stand there
// (the padding behind the text makes it safe to read; phrase_at() then
// checks that the phrase fits).
const PhraseSet BINK_PHRASES =
    phrase_bit(PH_BINK_BEGIN) | phrase_bit(PH_BINK_INTRO) | phrase_bit(PH_BINK_SCRIPT);

PhraseSet bink_candidate(const unsigned char *s) {
  if (memcmp(s, "BINK ", 5) != 0)
    return 0;
  switch (s[5]) {
    case 'b': return phrase_bit(PH_BINK_BEGIN);
    case 'I': return phrase_bit(PH_BINK_INTRO);
    case 'S': return phrase_bit(PH_BINK_SCRIPT);
    default: return 0;
  }
}

// binkd's messages all begin "] ", which stands on every binkd line: the
// message's first byte tells which of them can stand there.
PhraseSet binkd_candidate(const unsigned char *s) {
  switch (s[2]) {
    case 'i': return phrase_bit(PH_BINKD_INCOMING);
    case 'o': return phrase_bit(PH_BINKD_OUTGOING);
    case 's': return phrase_bit(PH_BINKD_SESSION);
    case 'c': return phrase_bit(PH_BINKD_CALL) | phrase_bit(PH_BINKD_CONNECTION);
    case 'u': return phrase_bit(PH_BINKD_UNABLE);
    case 'S': return phrase_bit(PH_BINKD_SYS);
    case 'a': return phrase_bit(PH_BINKD_ADDR);
    case 'r': return phrase_bit(PH_BINKD_RCVD);
    case 'd': return phrase_bit(PH_BINKD_DONE);
    default: return 0;
  }
}

// The phrases of wanted that start at s, with room bytes of text from there.
inline PhraseSet phrases_starting_at(const unsigned char *s, size_t room, PhraseSet wanted) {
  PhraseSet cand = pair_candidates(s, wanted);
  if ((cand & BINK_PHRASES) != 0)
    cand = (cand & ~BINK_PHRASES) | (cand & bink_candidate(s));
  if ((cand & BINKD_PHRASES) != 0)
    cand = (cand & ~BINKD_PHRASES) | (cand & binkd_candidate(s));
  PhraseSet found = 0;
  for (; cand != 0; cand &= cand - 1) {
    int p = __builtin_ctz(cand);
    if (phrase_at(s, room, p))
      found |= phrase_bit(static_cast<Phrase>(p));
  }
  return found;
}

// The marks to look at for wanted: those of ANY_LINE_PHRASES where they
// are enough, else those of every phrase.
inline bool every_line_marks_do(PhraseSet wanted) { return (wanted & ~ANY_LINE_PHRASES) == 0; }

// The phrases of wanted that start at the marked places of s[0, n), whose
// bit for s[0] is bit shift of words[0]; room bytes of text stand from s
// on. The bits are taken 64 at a time by marks_from(), and the bits past n
// cleared.
PhraseSet phrases_at_marks(const unsigned char *s, size_t n, size_t room, const uint64_t *word,
                           unsigned shift, PhraseSet wanted) {
  PhraseSet found = 0;
  for (size_t base = 0; base < n; base += 64, word++) {
    uint64_t w = marks_from(word, shift);
    size_t len = n - base < 64 ? n - base : 64;
    w &= ~uint64_t{0} >> (64 - len);
    for (; w != 0; w &= w - 1) {
      size_t i = base + static_cast<size_t>(__builtin_ctzll(w));
      found |= phrases_starting_at(s + i, room - i, wanted & ~found);
      if (found == wanted)
        return found;
    }
  }
  return found;
}

}  // namespace

PhraseScanner::PhraseScanner(ScanEngine engine)
    : engine_(engine < WIDEST_BUILT_ENGINE ? engine : WIDEST_BUILT_ENGINE) {}

bool PhraseScanner::mark(std::string_view text, const Marks &marks) const {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
  if constexpr (WIDEST_BUILT_ENGINE >= ScanEngine::WIDE_VECTOR) {
    if (engine_ == ScanEngine::WIDE_VECTOR)
      return mark_wide(s, text.size(), marks);
  }
  if constexpr (WIDEST_BUILT_ENGINE >= ScanEngine::VECTOR) {
    if (engine_ == ScanEngine::VECTOR)
      return mark_vector(s, text.size(), marks);
  }
  return mark_scalar(s, text.size(), marks);
}

PhraseSet PhraseScanner::phrases_at(std::string_view text, size_t at, PhraseSet wanted) const {
  return phrases_starting_at(reinterpret_cast<const unsigned char *>(text.data()) + at,
                             text.size() - at, wanted);
}

PhraseSet PhraseScanner::phrases_in(const MarkedText &marked, PhraseSet wanted) const {
  if (marked.phrase_starts == nullptr)
    return phrases_in(marked.text, wanted);
  const uint64_t *words =
      every_line_marks_do(wanted) ? marked.every_line_starts : marked.phrase_starts;
  const size_t n = marked.text.size();
  return phrases_at_marks(reinterpret_cast<const unsigned char *>(marked.text.data()), n, n,
                          words + marked.first / 64, marked.first % 64, wanted);
}

PhraseSet PhraseScanner::phrases_in(std::string_view text, PhraseSet wanted) const {
  // The text is marked a stretch at a time; a phrase that starts in one
  // stretch is compared with the text that follows it.
  const size_t STRETCH = 256, WORDS = STRETCH / 64;
  uint64_t line_feeds[WORDS], colons[WORDS];
  uint64_t every_line[WORDS + 1], phrases[WORDS + 1];
  every_line[WORDS] = phrases[WORDS] = 0;  // the word after, which phrases_at_marks() reads
  const uint64_t *words = every_line_marks_do(wanted) ? every_line : phrases;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
  PhraseSet found = 0;
  for (size_t from = 0; from < text.size() && found != wanted; from += STRETCH) {
    size_t len = text.size() - from < STRETCH ? text.size() - from : STRETCH;
    mark(text.substr(from, len), {line_feeds, colons, every_line, phrases});
    found |= phrases_at_marks(s + from, len, text.size() - from, words, 0, wanted & ~found);
  }
  return found;
}
