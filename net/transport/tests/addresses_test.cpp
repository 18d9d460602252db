#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "net/transport/ip_address.h"
#include "net/transport/split_url.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::downloader::IpAddress;

class Addresses : public plx::testing::machine_test {};

TEST_F(Addresses, TextsConvertBothWaysAndNonAddressesLeaveTheBytes) {
  struct row {
    const char* text;
    std::vector<std::uint8_t> bytes;
    const char* back;
  };
  const std::vector<row> rows = {
      {"10.0.0.1", {10, 0, 0, 1}, "10.0.0.1"},
      {"[::1]", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {"2001:DB8::5", {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, "2001:db8::5"},
  };
  for (const row& r : rows) {
    IpAddress a;
    ASSERT_TRUE(a.FromString(r.text)) << r.text;
    EXPECT_EQ(a.bytes(), r.bytes) << r.text;
    EXPECT_EQ(a.ToString(), r.back);
    EXPECT_EQ(a.ToWideString(), std::wstring(r.back, r.back + std::string(r.back).size()));
  }
  IpAddress kept(std::vector<std::uint8_t>{1, 2, 3, 4});
  for (const char* word : {"dns.dorad.test", "[]", "10.0.0.256", "[10.0.0.1", "", "1.2.3.4:80x"}) {
    EXPECT_FALSE(kept.FromString(word)) << word;
    EXPECT_EQ(kept.bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4})) << word;
  }
  EXPECT_EQ(IpAddress().ToString(), "");
  EXPECT_EQ(IpAddress(std::vector<std::uint8_t>{1, 2, 3}).ToString(), "");
}

TEST_F(Addresses, EntryPointsComeFromTheLoadedWinsock) {
  EXPECT_NE(plx::downloader::GetInetNtop(), nullptr);
  EXPECT_NE(plx::downloader::GetInetPton(), nullptr);
}

class WindowsXpAddresses : public plx::testing::machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 1, 2600); }
};

TEST_F(WindowsXpAddresses, WithoutInetPtonTheOlderRoutinesConvert) {
  try {
    plx::downloader::GetInetPton();
    ADD_FAILURE() << "inet_pton is not on Windows XP";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "GetProcAddress (inet_pton)");
  }
  IpAddress a;
  ASSERT_TRUE(a.FromString("[2001:db8::5]"));
  EXPECT_EQ(a.ToString(), "2001:db8::5");
  ASSERT_TRUE(a.FromString("192.0.2.53"));
  EXPECT_EQ(a.ToString(), "192.0.2.53");
  EXPECT_FALSE(a.FromString("dns.dorad.test"));
}

TEST(SplitUrl, SchemeHostPortAndPath) {
  struct row {
    const wchar_t* url;
    const wchar_t* scheme;
    const wchar_t* host;
    std::uint16_t port;
    const wchar_t* path;
  };
  const row rows[] = {
      {L"https://upd.dorad.test:8443/v9/servers.def?x=1", L"https", L"upd.dorad.test", 8443, L"/v9/servers.def?x=1"},
      {L"upd.dorad.test:8443/v9/servers.def?x=1", L"http", L"upd.dorad.test", 8443, L"/v9/servers.def?x=1"},
      {L"upd.dorad.test/a", L"http", L"upd.dorad.test", 80, L"/a"},
      {L"HTTPS://Upd.Dorad.Test", L"https", L"Upd.Dorad.Test", 443, L"/"},
      {L"http://upd.dorad.test:/a", L"http", L"upd.dorad.test", 80, L"/a"},
      {L"http://upd.dorad.test:70000/", L"http", L"upd.dorad.test", 4464, L"/"},
      {L"http://upd.dorad.test:x/", L"http", L"upd.dorad.test", 0, L"/"},
      {L"http://mirror.test/redirect?to=https://other.test/", L"http", L"mirror.test", 80,
       L"/redirect?to=https://other.test/"},
      {L"https://[::1]:8443/p", L"https", L"[::1]", 8443, L"/p"},
      {L"http://[2001:db8::5]/p", L"http", L"[2001:db8::5]", 80, L"/p"},
  };
  for (const row& r : rows) {
    std::wstring host, scheme, path;
    std::uint16_t port = 1;
    plx::downloader::SplitUrl(r.url, host, port, scheme, path);
    EXPECT_EQ(scheme, r.scheme) << r.url;
    EXPECT_EQ(host, r.host) << r.url;
    EXPECT_EQ(port, r.port) << r.url;
    EXPECT_EQ(path, r.path) << r.url;
  }
}

}  // namespace
