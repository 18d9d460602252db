// The software AES key schedules handed to the PadLock engine (the engine itself is absent here).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/root/padlock_self_tests.h"

namespace plx::root::detail {
namespace {

std::vector<unsigned char> bytes(const std::string& hex) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(AesKeySchedule, LastRoundKeysMatchTheStandardExpansions) {
  struct row {
    const char* key;
    int words;
    const char* last_round_key;
  } rows[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", 4, "d014f9a8c9ee2589e13f0cc8b6630ca6"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 6, "e98ba06f448c773c8ecc720401002202"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 8, "fe4890d1e6188d0b046df344706c631e"},
  };
  for (const auto& r : rows) {
    const auto key = bytes(r.key);
    unsigned char schedule[15 * 16] = {};
    aes_expand_key(key.data(), r.words, schedule);
    const int rounds = r.words + 6;
    EXPECT_EQ(std::vector<unsigned char>(schedule, schedule + key.size()), key) << "the key opens the schedule";
    EXPECT_EQ(std::vector<unsigned char>(schedule + 16 * rounds, schedule + 16 * rounds + 16), bytes(r.last_round_key))
        << r.key;
  }
}

TEST(AesKeySchedule, InverseScheduleReversesAndUnmixesTheInnerKeys) {
  unsigned char schedule[11 * 16];
  for (int i = 0; i < 11 * 16; ++i) schedule[i] = static_cast<unsigned char>(i);
  // Round key 9 holds a column whose MixColumns preimage is known: db 13 53 45 mixes to 8e 4d a1 bc.
  const auto mixed = bytes("8e4da1bc8e4da1bc8e4da1bc8e4da1bc");
  std::copy(mixed.begin(), mixed.end(), schedule + 9 * 16);
  unsigned char inverse[11 * 16];
  aes_inverse_schedule(schedule, 10, inverse);
  EXPECT_EQ(std::vector<unsigned char>(inverse, inverse + 16), std::vector<unsigned char>(schedule + 160, schedule + 176));
  EXPECT_EQ(std::vector<unsigned char>(inverse + 160, inverse + 176), std::vector<unsigned char>(schedule, schedule + 16));
  EXPECT_EQ(std::vector<unsigned char>(inverse + 16, inverse + 32), bytes("db135345db135345db135345db135345"));
}

}  // namespace
}  // namespace plx::root::detail
