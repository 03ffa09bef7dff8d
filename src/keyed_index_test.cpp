#include "keyed_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/table_probes.h"

namespace {

struct AlikeTexts {
  const char *name;
  std::function<std::string(size_t)> text_of;
};

// Texts that differ in a few bytes only, as a log's addresses and dates
// do, are found in a few slots each under every key drawn: a key under
// which their hashes fall into a regular pattern would pile them into long
// runs of taken slots, each lookup walking a run.
TEST(KeyedIndex, AlikeTextsSpreadUnderEveryKey) {
  const size_t N = 400;  // fewer than half of the first index's 1024 slots
  const size_t KEYS = 300;
  const AlikeTexts sets[] = {
      {"consecutive nodes", [](size_t i) { return "2:" + std::to_string(5000 + i) + "/1"; }},
      {"points of one node", [](size_t i) { return "2:5020/1600." + std::to_string(i); }},
      {"six digits counting up",
       [](size_t i) {
         std::string digits = std::to_string(i);
         return std::string(6 - digits.size(), '0') + digits;
       }},
  };
  for (const AlikeTexts &set : sets) {
    std::vector<ShortText> texts;
    for (size_t i = 0; i < N; i++)
      texts.emplace_back(set.text_of(i));
    uint64_t worst = 0;
    for (size_t k = 0; k < KEYS; k++) {
      KeyedIndex index(random_hash_key());
      for (uint32_t row = 0; row < N; row++) {
        const ShortText &text = texts[row];
        const uint32_t found =
            index.find_or_add(text, row, [&](uint32_t n) { return texts[n] == text; });
        ASSERT_EQ(found, row) << set.name << ": text " << row;
      }
      worst = std::max(worst, TableProbes::of(index));
    }
    EXPECT_LE(worst, 4 * N) << set.name << ": the slots looked at to add " << N
                            << " texts, under the worst of " << KEYS << " keys";
  }
}

}  // namespace
