// The plain rule of the phrases, one substring search each, which every
// engine of the scanner is checked against.
#ifndef QUORVEL_TESTING_PLAIN_PHRASES_H
#define QUORVEL_TESTING_PLAIN_PHRASES_H

#include <string_view>

#include "phrases.h"

// The phrases of wanted that text contains.
inline PhraseSet phrases_in_plain(std::string_view text, PhraseSet wanted) {
  PhraseSet found = 0;
  for (int p = 0; p < PH_COUNT; p++) {
    PhraseSet bit = phrase_bit(static_cast<Phrase>(p));
    if ((wanted & bit) != 0 && text.find(PHRASE_TEXTS[p]) != std::string_view::npos)
      found |= bit;
  }
  return found;
}

#endif
