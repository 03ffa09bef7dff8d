#include "keyed_index.h"

uint64_t KeyedIndex::hash(std::string_view text) const { return keyed_hash(key_, text); }

void KeyedIndex::draw_key() { key_ = random_hash_key(); }
