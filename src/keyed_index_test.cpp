#include "keyed_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "day_table.h"
#include "table_date.h"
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

// The same of dates in the index of day rows, which keeps a date's word:
// each date is found where it was added, and alike dates are found in a
// few slots each under every key drawn.
TEST(WordIndex, AlikeDatesSpreadUnderEveryKey) {
  const size_t N = 400;  // fewer than half of the first index's 1024 slots
  const size_t KEYS = 300;
  const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto two_digits = [](size_t n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  const AlikeTexts sets[] = {
      {"days of two years",
       [&](size_t i) {
         return two_digits(i % 31 + 1) + (i < 372 ? " " : "-") + months[i / 31 % 12];
       }},
      {"six digits counting up",
       [](size_t i) {
         std::string digits = std::to_string(i);
         return std::string(6 - digits.size(), '0') + digits;
       }},
      {"short dates of every length",
       [](size_t i) {
         // i / 5 in i % 5 + 1 digits of 96 printable characters.
         std::string date(i % 5 + 1, ' ');
         for (size_t v = i / 5, d = date.size(); d-- > 0; v /= 96)
           date[d] = static_cast<char>(' ' + v % 96);
         return date;
       }},
      {"pieces of addresses", [](size_t i) { return std::to_string(i) + ".2@t"; }},
  };
  for (const AlikeTexts &set : sets) {
    std::vector<std::string> dates;
    for (size_t i = 0; i < N; i++)
      dates.push_back(set.text_of(i).substr(0, TableDate::MAX));
    std::vector<DayRow> rows(N);
    uint64_t worst = 0;
    for (size_t k = 0; k < KEYS; k++) {
      WordIndex<DayRow> index(random_hash_key());
      for (size_t n = 0; n < N; n++) {
        const uint64_t word = date_word(dates[n]);
        if (index.find(word) == nullptr)
          index.add(word, &rows[n]);
        ASSERT_EQ(index.find(word), &rows[n]) << set.name << ": date " << n << " " << dates[n];
      }
      worst = std::max(worst, TableProbes::of(index));
    }
    EXPECT_LE(worst, 6 * N) << set.name << ": the slots looked at to add and find " << N
                            << " dates, under the worst of " << KEYS << " keys";
  }
}

}  // namespace
