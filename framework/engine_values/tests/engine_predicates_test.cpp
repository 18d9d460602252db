/*
 * Pins both number predicates to literal expectations, including values just outside each accepted
 * code or family.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/engine_values/engine_predicates.h"

namespace {

TEST(EnginePredicates, FreeEditionsAreExactlyTheirFourIds) {
  // The sweep takes in the unknown id -1 and every gap between the four accepted ids.
  for (std::int32_t id = -2; id <= 40; ++id) {
    EXPECT_EQ(IsFreeEditionProductId(id), id == 1 || id == 15 || id == 21 || id == 23) << id;
  }
  EXPECT_FALSE(IsFreeEditionProductId(INT32_MIN));
  EXPECT_FALSE(IsFreeEditionProductId(INT32_MAX));
}

TEST(EnginePredicates, ConnectionFailureCodes) {
  // 0x1A105 is false because single codes are compared whole, while 0x1A200 is true because only
  // bits 8 to 15 pick the family.
  const struct {
    std::uint32_t code;
    bool failure;
  } cases[] = {
      {0, false},       {0xA104, false}, {0xA105, true},   {0xA106, true},  {0xA107, true},
      {0xA108, false},  {0xA109, true},  {0xA10A, true},   {0xA10B, false}, {0xA1FF, false},
      {0xA200, true},   {0xA2FF, true},  {0xA300, true},   {0xA404, true},  {0xA4FF, true},
      {0xA500, false},  {0xA0FF, false}, {0x1A200, true},  // bits above 15 are not examined
      {0xFFFFA300, true}, {0x1A108, false}, {0x1A105, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsConnectionFailureCode(c.code), c.failure) << std::hex << c.code;
}

}  // namespace
