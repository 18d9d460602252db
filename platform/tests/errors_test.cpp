#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/wide.h"

namespace {

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD other = 0;
  std::thread([&] {
    SetLastError(ERROR_FILE_NOT_FOUND);
    other = GetLastError();
  }).join();
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(other, ERROR_FILE_NOT_FOUND);
}

TEST(FormatMessage, SystemTextsEndWithLineEnd) {
  struct row {
    DWORD code;
    const wchar_t* text;
  };
  const row rows[] = {
      {ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
      {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
      {ERROR_SHARING_VIOLATION,
       L"The process cannot access the file because it is being used by another process.\r\n"},
      {ERROR_MORE_DATA, L"More data is available.\r\n"},
      {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
  };
  for (const auto& r : rows) {
    wchar_t buf[512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, r.code, 0,
                                   buf, 512, nullptr);
    EXPECT_EQ(std::wstring(buf, n), r.text) << r.code;
  }
}

TEST(FormatMessage, AllocatesAndReportsUnknownAndShortBuffers) {
  wchar_t* allocated = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                 ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::wstring(allocated, n), L"Access is denied.\r\n");
  LocalFree(allocated);

  wchar_t small[4];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, 4, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  wchar_t buf[64];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);

  char narrow[64];
  const DWORD m = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_HANDLE, 0, narrow, 64, nullptr);
  EXPECT_EQ(std::string(narrow, m), "The handle is invalid.\r\n");
}

TEST(ErrorFromErrno, MapsTheCommonCodes) {
  EXPECT_EQ(plx::platform::error_from_errno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(plx::platform::error_from_errno(ENOTDIR), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(plx::platform::error_from_errno(EACCES), ERROR_ACCESS_DENIED);
  EXPECT_EQ(plx::platform::error_from_errno(ENOSPC), ERROR_DISK_FULL);
  EXPECT_EQ(plx::platform::error_from_errno(ENOTEMPTY), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(plx::platform::set_last_error_from_errno(ENAMETOOLONG), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(Utf16, RoundTripsTextOutsideTheBasicPlane) {
  const std::wstring text = L"A\u00e9\u4e2d\U0001F600z";
  const auto image = plx::platform::to_utf16le(text);
  ASSERT_EQ(image.size(), 12u);  // the emoji takes a surrogate pair
  EXPECT_EQ(image[6], 0x3D);
  EXPECT_EQ(image[7], 0xD8);
  EXPECT_EQ(plx::platform::from_utf16le(image), text);
  EXPECT_EQ(plx::platform::utf16_length(text), 6u);
  EXPECT_EQ(plx::platform::from_utf8(plx::platform::to_utf8(text)), text);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  const std::uint8_t lone_surrogate[] = {0x00, 0xD8, 0x41, 0x00, 0x42};
  EXPECT_EQ(plx::platform::from_utf16le(lone_surrogate, sizeof lone_surrogate), L"\uFFFDA");
  EXPECT_EQ(plx::platform::from_utf8("a\xC3"), L"a\uFFFD");
  EXPECT_EQ(plx::platform::from_utf8("\xE2\x82"), L"\uFFFD");
  EXPECT_EQ(plx::platform::from_utf8("\xC0\xAF"), L"\uFFFD");  // overlong
}

TEST(CaseFolding, MatchesWindowsNames) {
  EXPECT_TRUE(plx::platform::iequals(L"Program Files", L"PROGRAM FILES"));
  EXPECT_TRUE(plx::platform::iequals(L"\u00e9t\u00e9", L"\u00c9T\u00c9"));
  EXPECT_FALSE(plx::platform::iequals(L"abc", L"abd"));
}

}  // namespace
