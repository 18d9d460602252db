#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"
#include "tests/support/machine_fixture.h"

namespace {

class WinHttpModule : public plx::testing::machine_test {};

TEST_F(WinHttpModule, IsLoadedEverywhereWithItsEntryPointsAndMessageTable) {
  const HMODULE module = LoadLibraryA("winhttp");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module, GetModuleHandleW(L"WINHTTP.DLL"));
  for (const char* name :
       {"WinHttpOpen", "WinHttpConnect", "WinHttpOpenRequest", "WinHttpSetOption", "WinHttpSendRequest",
        "WinHttpReceiveResponse", "WinHttpQueryHeaders", "WinHttpReadData", "WinHttpCloseHandle", "WinHttpCrackUrl",
        "WinHttpSetCredentials", "WinHttpSetStatusCallback", "WinHttpQueryDataAvailable", "WinHttpWriteData",
        "WinHttpQueryOption", "WinHttpAddRequestHeaders", "WinHttpSetTimeouts"}) {
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  EXPECT_EQ(GetProcAddress(module, "WinHttpNoSuchCall"), nullptr);
  EXPECT_NE(GetProcAddress(LoadLibraryA("crypt32.dll"), "CertCreateCertificateContext"), nullptr);

  char* text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_ALLOCATE_BUFFER;
  ASSERT_NE(FormatMessageA(flags, module, 12029, 1033, reinterpret_cast<LPSTR>(&text), 0, nullptr), 0u);
  EXPECT_EQ(std::string(text), "A connection with the server could not be established\r\n");
  LocalFree(text);
  for (DWORD code : {12001u, 12002u, 12007u, 12017u, 12030u, 12150u, 12152u, 12175u, 12180u, 12192u}) {
    wchar_t buffer[512];
    EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module, code, 0, buffer, 512, nullptr), 2u) << code;
  }
  // The module's table holds no system texts; with FROM_SYSTEM the search goes on there.
  wchar_t buffer[512];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module, 2, 0, buffer, 512, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, module, 2, 0, buffer, 512, nullptr),
            0u);
  // Other modules carry no message table.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleW(L"kernel32.dll"), 12029, 0, buffer, 512,
                           nullptr),
            0u);
}

struct cracked {
  BOOL ok;
  DWORD error;
  std::wstring scheme, host, user, password, path, extra;
  INTERNET_PORT port;
  INTERNET_SCHEME kind;
};

cracked crack(const std::wstring& url) {
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = c.dwUrlPathLength =
      c.dwExtraInfoLength = static_cast<DWORD>(-1);
  cracked r{};
  r.ok = WinHttpCrackUrl(url.c_str(), 0, 0, &c);
  r.error = r.ok ? 0 : GetLastError();
  if (!r.ok) return r;
  auto text = [](LPWSTR p, DWORD n) { return p ? std::wstring(p, n) : std::wstring(); };
  r.scheme = text(c.lpszScheme, c.dwSchemeLength);
  r.host = text(c.lpszHostName, c.dwHostNameLength);
  r.user = text(c.lpszUserName, c.dwUserNameLength);
  r.password = text(c.lpszPassword, c.dwPasswordLength);
  r.path = text(c.lpszUrlPath, c.dwUrlPathLength);
  r.extra = text(c.lpszExtraInfo, c.dwExtraInfoLength);
  r.port = c.nPort;
  r.kind = c.nScheme;
  return r;
}

TEST_F(WinHttpModule, CrackUrlLocatesEachComponentOrFailsAsWindowsDoes) {
  struct row {
    const wchar_t* url;
    DWORD error;
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* path;
    const wchar_t* extra;
  };
  const row rows[] = {
      {L"https://files.dorad.test/a/b.bin?x=1#top", 0, L"files.dorad.test", 443, L"/a/b.bin", L"?x=1#top"},
      {L"HTTP://files.dorad.test:8080", 0, L"files.dorad.test", 8080, L"", L""},
      {L"http://[::1]:81/p", 0, L"[::1]", 81, L"/p", L""},
      {L"http://host#frag", 0, L"host", 80, L"", L"#frag"},
      {L"ftp://files.dorad.test/x", 12006, nullptr, 0, nullptr, nullptr},
      {L"files.dorad.test/x", 12006, nullptr, 0, nullptr, nullptr},
      {L"http:///x", 12005, nullptr, 0, nullptr, nullptr},
      {L"http://host:99999/", 12005, nullptr, 0, nullptr, nullptr},
      {L"http://host:8a/", 12005, nullptr, 0, nullptr, nullptr},
  };
  for (const row& r : rows) {
    const cracked c = crack(r.url);
    EXPECT_EQ(c.error, r.error) << plx::platform::to_utf8(r.url);
    if (r.error) continue;
    EXPECT_EQ(c.host, r.host);
    EXPECT_EQ(c.port, r.port);
    EXPECT_EQ(c.path, r.path);
    EXPECT_EQ(c.extra, r.extra);
  }
  const cracked user = crack(L"https://me:secret@host/");
  EXPECT_EQ(user.kind, INTERNET_SCHEME_HTTPS);
  EXPECT_EQ(user.user, L"me");
  EXPECT_EQ(user.password, L"secret");

  // A buffer too small for its component fails with 122 and the length the component needs.
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  wchar_t host[4];
  c.lpszHostName = host;
  c.dwHostNameLength = 4;
  EXPECT_FALSE(WinHttpCrackUrl(L"http://dorad.test/", 0, 0, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(c.dwHostNameLength, 11u);
}

TEST_F(WinHttpModule, HandlesOfTheWrongKindOutOfOrderOrClosedFailWithTheirCodes) {
  HINTERNET session = WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", 1, 0);
  ASSERT_NE(connection, nullptr);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", nullptr, nullptr, nullptr, 0);
  ASSERT_NE(request, nullptr);

  EXPECT_EQ(WinHttpConnect(request, L"x", 80, 0), nullptr);
  EXPECT_EQ(GetLastError(), 12018u);
  EXPECT_EQ(WinHttpOpenRequest(session, L"GET", L"/", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), 12018u);
  EXPECT_FALSE(WinHttpSendRequest(connection, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), 12018u);
  DWORD flags = 0;
  EXPECT_FALSE(WinHttpSetOption(session, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
  EXPECT_EQ(GetLastError(), 12018u);

  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(GetLastError(), 12019u);
  DWORD n = 0;
  EXPECT_FALSE(WinHttpQueryDataAvailable(request, &n));
  EXPECT_EQ(GetLastError(), 12019u);
  DWORD size = 0;
  EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE, nullptr, nullptr, &size, nullptr));
  EXPECT_EQ(GetLastError(), 12019u);
  EXPECT_FALSE(WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, nullptr, &size));
  EXPECT_EQ(GetLastError(), 12019u);

  // Access type 4 needs Windows 8.1; this profile is Windows 10.
  HINTERNET automatic = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr, 0);
  EXPECT_NE(automatic, nullptr);
  EXPECT_TRUE(WinHttpCloseHandle(automatic));
  EXPECT_EQ(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EXPECT_TRUE(WinHttpCloseHandle(request));
  EXPECT_FALSE(WinHttpCloseHandle(request));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_TRUE(WinHttpCloseHandle(connection));
  EXPECT_TRUE(WinHttpCloseHandle(session));
}

class WinHttpOnWindows7 : public plx::testing::machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(6, 1, 7600); }
};

TEST_F(WinHttpOnWindows7, HasNoAutomaticProxyAndNoTls12BeforeServicePack1) {
  EXPECT_EQ(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1;
  EXPECT_TRUE(WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols));
  protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  EXPECT_FALSE(WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols));
  WinHttpCloseHandle(session);
}

}  // namespace
