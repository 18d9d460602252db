#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "net/http/proxy/proxy_settings.h"
#include "platform/windows.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::http::ProxySettings;

constexpr wchar_t k_path[] = L"C:\\Program Files\\Dorad\\setup\\Proxy.ini";

void write_utf16(const std::wstring& text) {
  std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
  for (wchar_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  plx::files::set_file_content(k_path, bytes.data(), bytes.size(), plx::files::content_create_always);
}

std::string file_text() {
  const auto bytes = plx::files::get_file_content(k_path);
  std::wstring text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text += static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
  return plx::platform::to_utf8(text);
}

void expect_defaults(const ProxySettings& p) {
  EXPECT_EQ(p.ProxyType, 0);
  EXPECT_EQ(p.Authorization, 0);
  EXPECT_EQ(p.Port, 8080u);
  EXPECT_TRUE(p.Fallback);
  EXPECT_FALSE(p.AutomaticEnabled);
  EXPECT_EQ(p.ProxyName, "");
  EXPECT_EQ(p.UserPass, "");
}

class ProxyIni : public plx::testing::machine_test {};

TEST_F(ProxyIni, RoundTripsInUtf16WithAProtectedPassword) {
  ProxySettings p;
  p.ProxyType = 2;
  p.Authorization = 1;
  p.Port = 3128;
  p.SetProxyName(L"proxy.dorad.test");
  p.SetCredentials(L"J\u00fcrgen", L"s3cr\u00e9t \U0001F511");
  p.Fallback = false;
  p.AutomaticEnabled = true;
  p.ConfigUrl = L"http://wpad.dorad.test/proxy.pac";
  p.BypassProxyForLocalServer = true;
  CreateDirectoryW(L"C:\\Program Files\\Dorad", nullptr);
  CreateDirectoryW(L"C:\\Program Files\\Dorad\\setup", nullptr);
  ASSERT_EQ(p.SaveToSetupDir(L"C:\\Program Files\\Dorad"), 0u);
  const auto bytes = plx::files::get_file_content(k_path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  const std::string text = file_text();
  EXPECT_NE(text.find("[ProxySettings]"), std::string::npos) << text;
  EXPECT_NE(text.find("ProxyName=proxy.dorad.test"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cr"), std::string::npos) << "the password is stored protected: " << text;
  const std::string plain_base64 = plx::strings::Base64Encode(
      reinterpret_cast<const std::uint8_t*>(p.UserPass.data()),
      reinterpret_cast<const std::uint8_t*>(p.UserPass.data()) + p.UserPass.size());
  EXPECT_EQ(text.find(plain_base64), std::string::npos) << text;

  ProxySettings back;
  ASSERT_EQ(back.Load(k_path), 0u);
  EXPECT_EQ(back.ProxyType, 2);
  EXPECT_EQ(back.Authorization, 1);
  EXPECT_EQ(back.Port, 3128u);
  EXPECT_EQ(back.ProxyName, "proxy.dorad.test");
  EXPECT_EQ(back.UserName, p.UserName);
  EXPECT_EQ(back.UserPass, p.UserPass);
  EXPECT_FALSE(back.Fallback);
  EXPECT_TRUE(back.AutomaticEnabled);
  EXPECT_EQ(back.ConfigUrl, p.ConfigUrl);
  EXPECT_FALSE(back.BypassProxyForLocalServer) << "not stored";
  EXPECT_EQ(back.IniPath, k_path);
}

TEST_F(ProxyIni, APlainBase64PasswordIsReadButSavedProtected) {
  write_utf16(L"[ProxySettings]\r\nProxyType=2\r\nUserPass=cGxhaW4=\r\n");
  ProxySettings p;
  ASSERT_EQ(p.Load(k_path), 0u);
  EXPECT_EQ(p.UserPass, "plain");
  ASSERT_EQ(p.Save(k_path), 0u);
  EXPECT_EQ(file_text().find("cGxhaW4="), std::string::npos) << file_text();
  ProxySettings again;
  ASSERT_EQ(again.Load(k_path), 0u);
  EXPECT_EQ(again.UserPass, "plain");
}

TEST_F(ProxyIni, FailuresLeaveTheDefaults) {
  struct row {
    const char* name;
    const wchar_t* content;  // nullptr: no file
    std::uint32_t result;
    bool ini_path;
  };
  const row rows[] = {
      {"port out of range", L"[ProxySettings]\r\nProxyType=2\r\nProxyName=p\r\nPort=70000\r\n", 13, false},
      {"negative port", L"[ProxySettings]\r\nPort=-1\r\n", 13, false},
      {"no section", L"[Other]\r\nProxyType=2\r\n", 0, true},
      {"missing file", nullptr, 2, false},
  };
  for (const row& r : rows) {
    ProxySettings p;
    p.IniPath = L"C:\\before";
    p.ProxyType = 3;
    if (r.content) {
      write_utf16(r.content);
    } else {
      DeleteFileW(k_path);
    }
    EXPECT_EQ(p.Load(k_path), r.result) << r.name;
    expect_defaults(p);
    EXPECT_EQ(p.IniPath, r.ini_path ? std::wstring(k_path) : std::wstring()) << r.name;
  }
}

TEST(ProxyLists, TheEntryForTheScheme) {
  struct row {
    const wchar_t* list;
    const wchar_t* scheme;
    const wchar_t* proxy;
  };
  const row rows[] = {
      {L"http=p1:80;https=p2:443", L"https", L"p2:443"},
      {L"http=p1:80 https=p2:443", L"http", L"p1:80"},
      {L"plain:8080", L"https", L"plain:8080"},
      {L"plain:8080;", L"http", L"plain:8080"},
      {L"http=p1:80", L"https", L""},
      {L"a:1;https=p2:443;b:2", L"https", L"p2:443"},
      {L"a:1;b:2", L"ftp", L"b:2"},
      {L"HTTPS=p2:443", L"https", L""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(plx::net::SelectProxyForScheme(r.list, r.scheme), r.proxy) << plx::platform::to_utf8(r.list);
  }
  EXPECT_STREQ(ProxySettings::TypeName(0), L"no proxy");
  EXPECT_STREQ(ProxySettings::TypeName(7), L"no proxy");
  EXPECT_STREQ(ProxySettings::TypeName(3), L"SOCKS proxy (rfc1928,1929)");
}

TEST(ProxySettings_, FromTheNetForm) {
  plx::net::ProxySettings n;
  n.ProxyType = 5;
  n.Port = 1080;
  n.ProxyName = L"socks.dorad.test";
  n.UserPass = L"p\u00e4ss";
  n.Fallback = false;
  const ProxySettings p = ProxySettings::FromNetProxySettings(n);
  EXPECT_EQ(p.ProxyType, 5);
  EXPECT_EQ(p.Port, 1080u);
  EXPECT_EQ(p.ProxyName, "socks.dorad.test");
  EXPECT_EQ(p.UserPass, "p\xc3\xa4ss");
  EXPECT_FALSE(p.Fallback);
  EXPECT_TRUE(p.IniPath.empty());
}

}  // namespace
