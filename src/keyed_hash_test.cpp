#include "keyed_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_date.h"

namespace {

struct HashCase {
  const char *text;
  uint64_t hash;
};

TEST(KeyedHash, IsSipHash13) {
  // Values from another SipHash-1-3 implementation (CPython's hash of bytes
  // with PYTHONHASHSEED=12345, whose key is the one below): every count of
  // bytes left over after the whole words, in texts shorter and longer than
  // a word, and bytes of 0x80 and above.
  const HashKey key = {{0x25556dc46dc3dca0u, 0xfc3ee4dbd06f6c90u}};
  const HashCase cases[] = {
      {"a", 0x83a33d688c5cf68fu},
      {"ab", 0xfe6ef1e5065427b5u},
      {"abc", 0x291cb018e04e0d94u},
      {"abcd", 0xfdbe3ec2646ba15bu},
      {"abcdef", 0xc4f32f36889ee08au},
      {"1234567", 0xfda467e8153083e1u},
      {"12345678", 0x158d1acebf100fd3u},
      {"123456789", 0xc66f6c71376b2cc7u},
      {"1234567890", 0x8a39ff1e0d491a7eu},
      {"1234567890123", 0x52bc98898564cceau},
      {"123456789012345", 0xd07084f56332fc16u},
      {"1234567890123456", 0x8088f6921b025710u},
      {"1:2345/6789.123456", 0x130190c996a71727u},
      {"1:2345/6789.1234567", 0x9a43f4edf433c524u},
      {"2:5020/\xc4\xc0\xff", 0x7dcd78d2952e97ceu},
      {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\x80\x81\x82", 0xc95caf5ab040dc9au},
  };
  for (const HashCase &c : cases)
    EXPECT_EQ(keyed_hash(key, c.text), c.hash) << c.text;
}

TEST(KeyedHash, EachKeyDrawnIsAnother) {
  // Keys drawn one after another differ, and so do the hashes they give.
  const HashKey first = random_hash_key();
  const HashKey second = random_hash_key();
  EXPECT_FALSE(first.words[0] == second.words[0] && first.words[1] == second.words[1]);
  EXPECT_NE(keyed_hash(first, "2:5020/1"), keyed_hash(second, "2:5020/1"));
}

TEST(KeyedHash, ShortTextKeepsItsFirst19BytesAndTheirLength) {
  const std::string nineteen = "1:2345/6789.1234567";
  const struct {
    const char *name;
    std::string a, b;
    bool equal;
  } cases[] = {
      {"the same text", "1:2/3", "1:2/3", true},
      {"a text and a longer one", "1:2/3", "1:2/34", false},
      {"texts that differ in their last byte", "1:2/3", "1:2/4", false},
      {"texts that differ in their first byte", "1:2/3", "2:2/3", false},
      {"texts that differ in a byte's top bit", "1:2/\xff", "1:2/\x7f", false},
      {"the empty text and a zero byte", "", std::string(1, '\0'), false},
      {"a text and the text with a zero byte after it", "1:2/3", std::string("1:2/3\0", 6), false},
      {"19 bytes and their first 18", nineteen, nineteen.substr(0, 18), false},
      {"19 bytes and 20 that begin with them", nineteen, nineteen + "8", true},
      {"texts that differ only after 19 bytes", nineteen + "8", nineteen + "9xyz", true},
      {"19 bytes and the same ending in a zero byte", nineteen,
       nineteen.substr(0, 18) + std::string(1, '\0'), false},
      {"a zero byte in the middle and one after 19 bytes", std::string("1:2\0/3", 6),
       nineteen + std::string(1, '\0'), false},
  };
  for (const auto &c : cases) {
    const ShortText a(c.a), b(c.b);
    EXPECT_EQ(a.view(), std::string_view(c.a).substr(0, ShortText::MAX)) << c.name;
    EXPECT_EQ(b.view(), std::string_view(c.b).substr(0, ShortText::MAX)) << c.name;
    EXPECT_EQ(a == b, c.equal) << c.name;
    EXPECT_EQ(b == a, c.equal) << c.name;
    EXPECT_EQ(a.holds_zero(), a.view().find('\0') != std::string_view::npos) << c.name;
    EXPECT_EQ(b.holds_zero(), b.view().find('\0') != std::string_view::npos) << c.name;
  }
}

// Keys one after another from a counter, mixed (splitmix64), so that the
// tests below are the same on every run.
HashKey counted_key(uint64_t n) {
  auto mix = [](uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  };
  return HashKey{{mix(2 * n + 1), mix(2 * n + 2)}};
}

TEST(KeyedHash, ShortTextHashIsKeyed) {
  const ShortTextHash hash(counted_key(1)), again(counted_key(1)), another(counted_key(2));
  int differ = 0;
  for (int n = 0; n < 1000; n++) {
    const ShortText text("2:5020/" + std::to_string(n));
    EXPECT_EQ(hash(text), again(text)) << n;
    differ += hash(text) != another(text);
  }
  EXPECT_GT(differ, 990);
}

TEST(KeyedHash, ShortTextsChosenInAdvanceCollideOnlyByChance) {
  // Two texts fixed before the key is drawn: over many keys, the low 8 bits
  // of their hashes (what places them in a small index) agree in about one
  // key of 256, and so do the top 8 bits, whichever byte or bit the texts
  // differ in. A hash that lets a byte reach only some of its bits, or
  // leaves one out, agrees far more often for some pair below.
  const std::string base = "2:5020/1234.5678901";  // 19 bytes
  struct Pair {
    std::string name, a, b;
  };
  std::vector<Pair> pairs;
  for (size_t place = 0; place < base.size(); place++)
    for (unsigned char bit : {0x01, 0x80}) {
      std::string changed = base;
      changed[place] = static_cast<char>(changed[place] ^ bit);
      pairs.push_back(
          {"byte " + std::to_string(place) + " bit " + std::to_string(bit), base, changed});
    }
  pairs.push_back({"a text and its first 18 bytes", base, base.substr(0, 18)});
  pairs.push_back({"the empty text and a zero byte", "", std::string(1, '\0')});
  pairs.push_back({"a short text and one a byte longer", "1:2/3", "1:2/30"});
  pairs.push_back({"bytes swapped", "1:2/34", "1:2/43"});
  const int keys = 2048;
  std::vector<ShortTextHash> hashes;
  for (int k = 0; k < keys; k++)
    hashes.emplace_back(counted_key(1000 + static_cast<uint64_t>(k)));
  for (const Pair &pair : pairs) {
    const ShortText a(pair.a), b(pair.b);
    int low = 0, top = 0;
    for (const ShortTextHash &hash : hashes) {
      const uint32_t x = hash(a), y = hash(b);
      low += (x & 0xff) == (y & 0xff);
      top += (x >> 24) == (y >> 24);
    }
    // By chance, 8 keys of 2048; 24 or more would be many times too often.
    EXPECT_LT(low, 24) << pair.name;
    EXPECT_LT(top, 24) << pair.name;
  }
}

TEST(KeyedHash, WordHashIsKeyed) {
  const WordHash hash(counted_key(1)), again(counted_key(1)), another(counted_key(2));
  int differ = 0;
  for (uint64_t n = 0; n < 1000; n++) {
    const uint64_t word = date_word("01 Jan") + n;
    EXPECT_EQ(hash(word), again(word)) << n;
    differ += hash(word) != another(word);
  }
  EXPECT_GT(differ, 990);
}

TEST(KeyedHash, WordsChosenInAdvanceCollideOnlyByChance) {
  // As for short texts: two words fixed before the key is drawn agree in
  // the low 8 bits of their hashes, and in the top 8, in about one key of
  // 256, whichever of the word's bytes or bits they differ in.
  const uint64_t base = date_word("31 Dec");
  struct Pair {
    std::string name;
    uint64_t a, b;
  };
  std::vector<Pair> pairs;
  for (int place = 0; place < 8; place++)
    for (uint64_t bit : {0x01, 0x80})
      pairs.push_back({"byte " + std::to_string(place) + " bit " + std::to_string(bit), base,
                       base ^ bit << 8 * place});
  pairs.push_back({"a date and its first five bytes", base, date_word("31 De")});
  pairs.push_back(
      {"the empty date and a zero byte", date_word(""), date_word(std::string(1, '\0'))});
  pairs.push_back({"the two halves swapped", base, base << 32 | base >> 32});
  pairs.push_back({"dates a day apart", date_word("30 Dec"), base});
  const int keys = 2048;
  std::vector<WordHash> hashes;
  for (int k = 0; k < keys; k++)
    hashes.emplace_back(counted_key(3000 + static_cast<uint64_t>(k)));
  for (const Pair &pair : pairs) {
    int low = 0, top = 0;
    for (const WordHash &hash : hashes) {
      const uint32_t x = hash(pair.a), y = hash(pair.b);
      low += (x & 0xff) == (y & 0xff);
      top += (x >> 24) == (y >> 24);
    }
    // By chance, 8 keys of 2048; 24 or more would be many times too often.
    EXPECT_LT(low, 24) << pair.name;
    EXPECT_LT(top, 24) << pair.name;
  }
}

// The hash of numbers: the same under the same key, another under another
// key, and moved by a change in any one byte of the number.
TEST(KeyedHash, NumberHashIsKeyedAndReadsEveryByte) {
  const HashKey key = {{0x25556dc46dc3dca0u, 0xfc3ee4dbd06f6c90u}};
  const HashKey other = {{0x25556dc46dc3dca1u, 0xfc3ee4dbd06f6c90u}};
  const NumberHash hash(key), again(key), another(other);
  int differ = 0;
  for (uint64_t n = 0; n < 1000; n++) {
    EXPECT_EQ(hash(n * 7919), again(n * 7919)) << n;
    differ += hash(n * 7919) != another(n * 7919);
  }
  EXPECT_GT(differ, 990);
  for (int place = 0; place < 8; place++) {
    const uint64_t base = 0x0123456789abcdefu;
    const uint64_t changed = base ^ uint64_t { 0x5a } << 8 * place;
    EXPECT_NE(hash(base), hash(changed)) << "byte " << place;
  }
}

}  // namespace
