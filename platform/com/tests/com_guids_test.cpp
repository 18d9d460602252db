#include <gtest/gtest.h>

#include "platform/com/com.h"

namespace {

TEST(ClsidFromString, BracedTextToTheStructureAndEverythingElseRefused) {
  CLSID id{};
  ASSERT_EQ(CLSIDFromString(L"{00112233-4455-6677-8899-AaBbCcDdEeFf}", &id), S_OK);
  EXPECT_EQ(id.Data1, 0x00112233u);
  EXPECT_EQ(id.Data2, 0x4455);
  EXPECT_EQ(id.Data3, 0x6677);
  const std::uint8_t data4[8] = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(id.Data4[i], data4[i]) << i;
  for (const wchar_t* bad : {L"00112233-4455-6677-8899-AABBCCDDEEFF", L"{00112233-4455-6677-8899-AABBCCDDEEF}",
                             L"{0011223G-4455-6677-8899-AABBCCDDEEFF}", L"{00112233+4455-6677-8899-AABBCCDDEEFF}",
                             L"Some.ProgId", L""})
    EXPECT_EQ(CLSIDFromString(bad, &id), CO_E_CLASSSTRING) << bad;
}

}  // namespace
