// The result page's code names and connection failures: the named codes and their neighbours, and the limits
// of the families the download layer and the services report.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ui/setup/pages/outro/result_codes.h"

namespace {

// Checks the two code lookups against tables that pair each listed hit with near misses. Names go
// by the whole 32-bit code: 0x1A001 shares its low 16 bits with 0xA001 and is still AE_UNKNOWN.
// Having no name does not rule out a connection failure, as 0xA107 shows in both tables.
TEST(OutroResultCodes, NamesTheKnownCodesAndNoOther) {
  const struct {
    std::uint32_t code;
    const char* name;
  } rows[] = {
      {0, "AE_SUCCESS"},           {0xA001, "AE_SIGNATURE_INVALID"},   {0xA002, "AE_BROKEN_PACKAGE"},
      {0xA003, "AE_UNKNOWN"},      {0xA004, "AE_ALREADY_RUNNING"},     {0xA005, "AE_UNKNOWN"},
      {0xA006, "AE_PACKAGE_MISMATCH"}, {0xA104, "AE_CANCELLED"},       {0xA10B, "AE_DLDWRAPPER_SYSTEM"},
      {0xA10C, "AE_INVALID_PRODUCT_INFO"}, {0xA107, "AE_UNKNOWN"},     {0x1A001, "AE_UNKNOWN"},
      {0xFFFFFFFF, "AE_UNKNOWN"},
  };
  for (const auto& r : rows) EXPECT_EQ(std::string(ResultCodeName(r.code)), r.name) << std::hex << r.code;
}

// The rows sit on the edges: 0xA200 and 0xA4FF belong, 0xA1FF and 0xA500 do not, and 0xA108 is a
// gap between neighbours that do. Service codes are written in decimal but reported in hex, so a
// failure at 44003 prints abe3.
TEST(OutroResultCodes, ConnectionFailuresAreTheDownloadFamiliesAndFourServiceCodes) {
  const struct {
    std::uint32_t code;
    bool connection;
  } rows[] = {
      {0xA105, true},  {0xA106, true},  {0xA107, true},  {0xA109, true},  {0xA10A, true},
      {0xA108, false}, {0xA10B, false}, {0xA104, false}, {0xA001, false}, {0,      false},
      {0xA200, true},  {0xA3FF, true},  {0xA4FF, true},  {0xA1FF, false}, {0xA500, false},
      {44002, true},   {44012, true},   {45003, true},   {45007, true},
      {44003, false},  {45006, false},  {45008, false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsResultConnectionFailure(r.code), r.connection) << std::hex << r.code;
}

}  // namespace
