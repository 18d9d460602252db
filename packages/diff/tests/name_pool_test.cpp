// Name pools: the writer's codes, reading back what it wrote (near, far and fresh codes), the pool step's
// merge with its replaced list, and pools that cannot be decoded.
#include "packages/diff/name_pool.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plx::mervik {
namespace {

std::vector<std::uint8_t> Encode(const std::vector<std::string>& strings) {
  std::vector<std::uint8_t> out;
  NamePoolWriter writer(out);
  for (const std::string& s : strings) writer.Write(s);
  return out;
}

std::vector<std::string> Decode(const std::vector<std::uint8_t>& pool) {
  std::vector<std::string> strings;
  std::string text;
  for (NamePoolReader reader(pool); reader.Next(&text);) strings.push_back(text);
  return strings;
}

std::vector<std::uint8_t> Indices(std::initializer_list<std::uint32_t> indices) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t i : indices) {
    for (int b = 0; b < 4; ++b) out.push_back(std::uint8_t(i >> (8 * b)));
  }
  return out;
}

TEST(NamePoolTest, WriterCodesFollowThePreviousString) {
  EXPECT_EQ(Encode({"abc", "abd"}), (std::vector<std::uint8_t>{0x00, 'a', 'b', 'c', 0x01}));
  // A shared prefix one byte back: the one-byte code 0xFF reaches the 'b' of "abc".
  EXPECT_EQ(Encode({"abc", "abz"}), (std::vector<std::uint8_t>{0x00, 'a', 'b', 'c', 0xFE, 'z'}));
  EXPECT_EQ(Encode({"abc", "x"}), (std::vector<std::uint8_t>{0x00, 'a', 'b', 'c', 0x00, 'x'}));
  EXPECT_EQ(Decode({0x00, 'a', 'b', 'c', 0x01, 0x01, 0xFC, 'q'}), (std::vector<std::string>{"abc", "abd", "abe", "abq"}));
}

TEST(NamePoolTest, WhatTheWriterWritesReadsBackAcrossNearFarAndFreshCodes) {
  // Long shared prefixes far behind: two-byte codes up to 2048 bytes back, then fresh entries beyond.
  std::vector<std::string> strings;
  for (int group = 0; group < 6; ++group) {
    const std::string stem = std::string(1, char('A' + group)) + std::string(150, 'm');
    for (int i = 0; i < 40; ++i) {
      strings.push_back(stem + std::to_string(1000 + i) + std::string(std::size_t(i % 7) * 5, 'z'));
    }
  }
  const std::vector<std::uint8_t> pool = Encode(strings);
  bool two_byte = false;
  for (std::size_t i = 0; i + 1 < pool.size(); ++i) two_byte |= pool[i] >= 0x80 && pool[i + 1] >= 0x10 && pool[i + 1] <= 0x1F;
  EXPECT_TRUE(two_byte) << "the vector reaches the two-byte codes";
  EXPECT_EQ(Decode(pool), strings);
}

TEST(NamePoolTest, AnEmptyStringOrALeadingTextByteEndsThePool) {
  EXPECT_TRUE(Decode({'a', 'b', 0x00, 'c'}).empty());
  EXPECT_EQ(Decode({0x00, 'a', 0x00, 0x00, 'b'}), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(Decode({}).empty());
}

TEST(NamePoolTest, PoolsThatCannotBeDecodedAreDamaged) {
  const std::vector<std::vector<std::uint8_t>> damaged = {
      {0x01, 'a'},                                   // an increase with no previous string
      {0xFF, 'a'},                                   // a reference before the pool's start
      {0x00, 'a', 0x12, 'b'},                        // a lone second code byte
      {0x00, 'a', 0x05, 0x1F},                       // a two-byte code whose first byte is no far code
      {0x00, 0x7F, 0x01},                            // an increase past the text bytes
      {0x00, 'a', 0x80, 0x10, 'b'},                  // a far code reaching before the start
  };
  for (const auto& pool : damaged) {
    SCOPED_TRACE(::testing::PrintToString(pool));
    EXPECT_THROW(Decode(pool), namepool_damaged);
  }
  std::vector<std::uint8_t> too_long{0x00};
  too_long.insert(too_long.end(), kMaxPoolString + 1, 'x');
  EXPECT_THROW(Decode(too_long), namepool_damaged);
  std::vector<std::uint8_t> out;
  EXPECT_THROW(NamePoolWriter(out).Write(std::string(kMaxPoolString + 1, 'x')), namepool_damaged);
}

TEST(NamePoolTest, MergeDropsReplacedEntriesAndWritesTheDiffInOrder) {
  const auto diff = Encode({"abe"});
  const auto expected = Encode({"abc", "abe"});
  // abd is dropped and abe written after the old pool ends; in place of abf the result is the same.
  EXPECT_EQ(MergeNamePools(Encode({"abc", "abd"}), diff, Indices({1}), 100), expected);
  EXPECT_EQ(MergeNamePools(Encode({"abc", "abf"}), diff, Indices({1}), 100), expected);
  // Without replacements: a sorted merge, equal strings old first (same bytes either way).
  EXPECT_EQ(Decode(MergeNamePools(Encode({"b", "d"}), Encode({"a", "c", "d", "e"}), {}, 100)),
            (std::vector<std::string>{"a", "b", "c", "d", "d", "e"}));
  // Replaced indices with an empty diff only drop.
  EXPECT_EQ(Decode(MergeNamePools(Encode({"a", "b", "c"}), {}, Indices({0, 2}), 100)), (std::vector<std::string>{"b"}));
  EXPECT_THROW(MergeNamePools(Encode({"abc", "abd"}), diff, {}, 4), namepool_damaged) << "output past the capacity";
}

}  // namespace
}  // namespace plx::mervik
