#include "settings/error_texts/error_texts.h"

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

namespace {

class ErrorTexts : public plx::testing::machine_test {};

TEST_F(ErrorTexts, EngineCodesUseTheirOwnTable) {
  const struct {
    std::int32_t code;
    const wchar_t* text;
  } cases[] = {
      {0xA001, L"Invalid signature"},
      {0xA002, L"Broken package"},
      {0xA003, L"Dorad was not installed by this setup instance"},
      {0xA004, L"Setup/updater is already running"},
      {0xA005, L"No update available"},
      {0xA007, L"Not enough disk space"},
      {0xA101, L"Log level has invalid value"},
      {0xA102, L"Failed to set stack guarantee for a calling thread"},
      {0xA103, L"Failed to write minidump"},
      {0xA104, L"Operation was cancelled"},
      {0xA105, L"Not connected to internet"},
      {0xA106, L"Host unreachable"},
      {0xA107, L"Server is down"},
      {0xA108, L"Proxy login needed"},
      {0xA109, L"HTTP error"},
      {0xA10A, L"DNS resolve error"},
      {0xA10B, L"Downloader system error"},
      {0xA10C, L"The product data is invalid"},
      {0xA10D, L"Case-sensitive program or data directory is not supported"},
      {0xA006, L""},
      {0xA000, L""},
      {0x1A001, L""},  // bits 12 to 15 select the table; entries match the whole code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorCodeMessage(c.code), c.text);
  }
}

TEST_F(ErrorTexts, FormatShowsDecimalHexadecimalAndMessage) {
  EXPECT_EQ(FormatErrorCode(5), L"5 (0x00000005) [Access is denied.]");
  EXPECT_EQ(FormatErrorCode(-1), L"-1 (0xFFFFFFFF) []");
  EXPECT_EQ(FormatErrorCode(0xA006), L"40966 (0x0000A006) []");
  EXPECT_EQ(FormatErrorCode(0xA104), L"41220 (0x0000A104) [Operation was cancelled]");
  // The system's text of success, not the table's entry for 0.
  EXPECT_EQ(FormatErrorCode(0), L"0 (0x00000000) [The operation completed successfully.]");
}

}  // namespace
