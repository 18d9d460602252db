#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/base/wide.h"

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

// The codes a setup reports and logs, as plain codes and as HRESULTs of the Win32 facility.
TEST(FormatMessage, KnowsInstallerCodesAndWin32HResults) {
  struct row {
    DWORD code;
    const wchar_t* text;
  };
  const row rows[] = {
      {3010, L"The requested operation is successful. Changes will not be effective until the system is rebooted."},
      {1641, L"The requested operation completed successfully. The system will be restarted so the changes can take "
             L"effect."},
      {1602, L"User cancelled installation."},
      {1603, L"Fatal error during installation."},
      {1618, L"Another installation is already in progress. Complete that installation before proceeding with this "
             L"install."},
      {1638, L"Another version of this product is already installed. Installation of this version cannot continue. "
             L"To configure or remove the existing version of this product, use Add/Remove Programs on the Control "
             L"Panel."},
      {225, L"Operation did not complete successfully because the file contains a virus or potentially unwanted "
            L"software."},
      {226, L"This file contains a virus or potentially unwanted software and cannot be opened. Due to the nature of "
            L"this virus or potentially unwanted software, the file has been removed from this location."},
      {1260, L"This program is blocked by group policy. For more information, contact your system administrator."},
      {216, L"This version of %1 is not compatible with the version of Windows you're running. Check your computer's "
            L"system information and then contact the software publisher."},
      {1455, L"The paging file is too small for this operation to complete."},
      {15100, L"The resource loader failed to find MUI file."},
  };
  for (const auto& r : rows) {
    for (const DWORD id : {r.code, 0x80070000u | r.code}) {
      wchar_t buf[512];
      const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0, buf,
                                     512, nullptr);
      EXPECT_EQ(std::wstring(buf, n), std::wstring(r.text) + L"\r\n") << std::hex << id;
    }
  }
  wchar_t buf[64];
  // Only the Win32 facility maps onto system codes; another facility's HRESULT has no text here.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80040005u, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST(FormatMessage, LanguageWithoutMessagesIsNotFoundRatherThanEnglish) {
  struct row {
    DWORD language;
    bool found;
  };
  const row rows[] = {
      {0x0000, true},    // search order
      {0x0400, true},    // user default
      {0x0800, true},    // system default
      {0x0409, true},    // English (United States)
      {0x0407, false},   // German
      {0x0411, false},   // Japanese
      {0x10409, false},  // not a language id
  };
  for (const auto& r : rows) {
    wchar_t buf[128] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, r.language, buf, 128, nullptr);
    if (r.found) {
      EXPECT_EQ(std::wstring(buf, n), L"Access is denied.\r\n") << std::hex << r.language;
    } else {
      EXPECT_EQ(n, 0u) << std::hex << r.language;
      EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND) << std::hex << r.language;
    }
  }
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
