/*
 * Collects the phrases found in a text, each enum value picking both string and bit.
 */
#include "phrases.h"

// Overlapping phrases each count: "Received: 5" sets PH_RECEIVED_SPACE and PH_RECEIVED if both are
// wanted.
PhraseSet phrases_in_plain(std::string_view text, PhraseSet wanted) {
  PhraseSet found = 0;
  for (int p = 0; p < PH_COUNT; p++) {
    PhraseSet bit = phrase_bit(static_cast<Phrase>(p));
    if ((wanted & bit) != 0 && text.find(PHRASE_TEXTS[p]) != std::string_view::npos)
      found |= bit;
  }
  return found;
}
