#include "keyed_hash.h"

#include <gtest/gtest.h>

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
