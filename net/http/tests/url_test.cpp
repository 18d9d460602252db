#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "net/http/resolution/ip_address_text.h"
#include "net/http/url.h"
#include "tests/support/machine_fixture.h"

namespace {

class Url_ : public plx::testing::machine_test {};

TEST_F(Url_, CracksPortsQueriesAndFragmentsAsTheRecordWantsThem) {
  struct row {
    const wchar_t* url;
    const char* scheme;
    const char* host;
    std::uint16_t port;
    const char* path;
    const char* query;
    const char* text;
    const char* origin;
  };
  const row rows[] = {
      {L"https://a.test:443/x", "https", "a.test", 0, "/x", "", "https://a.test/x", "https://a.test"},
      {L"https://a.test:8443/x", "https", "a.test", 8443, "/x", "", "https://a.test:8443/x", "https://a.test:8443"},
      {L"http://a.test:443/x", "http", "a.test", 443, "/x", "", "http://a.test:443/x", "http://a.test:443"},
      {L"HTTP://a.test:80", "HTTP", "a.test", 0, "", "", "http://a.test/", "http://a.test"},
      {L"http://a.test/p?q=1&r=2#frag", "http", "a.test", 0, "/p", "q=1&r=2", "http://a.test/p?q=1&r=2",
       "http://a.test"},
      {L"http://a.test/p#only", "http", "a.test", 0, "/p", "", "http://a.test/p", "http://a.test"},
  };
  for (const row& r : rows) {
    const plx::net::Url u = plx::net::Url::FromWideString(r.url);
    EXPECT_EQ(u.scheme, r.scheme);
    EXPECT_EQ(u.host, r.host);
    EXPECT_EQ(u.port, r.port);
    EXPECT_EQ(u.path, r.path);
    EXPECT_EQ(u.query, r.query);
    EXPECT_EQ(u.ToString(), r.text);
    EXPECT_EQ(u.GetOrigin(), r.origin);
  }
  EXPECT_EQ(plx::net::Url("a.test", "", "").ToString(), "https://a.test/");
  EXPECT_EQ(plx::net::Url(L"a.test", L"x", false, L"k=v").ToString(), "http://a.test/x?k=v");
  try {
    plx::net::Url::FromUtf8String("a.test/x");
    ADD_FAILURE() << "no exception";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 87);
    EXPECT_STREQ(e.what(), "Unable to crack the URL 'a.test/x' into components!");
  }
}

TEST_F(Url_, BuildsQueriesAndEscapesForCurl) {
  EXPECT_EQ(plx::net::MakeQueryString({{"a b", "c~d"}, {"e", "f&g"}}), "a%20b=c~d&e=f%26g");
  EXPECT_EQ(plx::net::MakeQueryString({}), "");
  EXPECT_EQ(plx::net::EscapeUrlForCurl(L"http://h.test/a b/~c%20#d?e"), "http://h.test/a%20b/%7ec%20#d?e");
  EXPECT_EQ(plx::net::EscapeUrlForCurl(L"http://h.test"), "http://h.test");
  EXPECT_EQ(plx::net::EscapeUrlForCurl(L"http://h.test/\u00e9"), "http://h.test/%c3%a9");
}

TEST_F(Url_, TheOriginIsSchemeHostAndAGivenPort) {
  EXPECT_EQ(plx::net::Url::FromWideString(L"https://a.test:8443/x?q=1").GetOrigin(), "https://a.test:8443");
  EXPECT_EQ(plx::net::Url::FromWideString(L"https://a.test:443/x").GetOrigin(), "https://a.test");
  EXPECT_EQ(plx::net::Url(L"a.test", L"receive3", false, L"").GetOrigin(), "http://a.test");
}

TEST_F(Url_, AddressTextsOfFourAndSixteenBytesAndNothingElse) {
  EXPECT_EQ(plx::net::IpAddressToText({192, 168, 0, 1}), L"192.168.0.1");
  std::vector<std::uint8_t> v6(16, 0);
  v6[0] = 0x20;
  v6[1] = 0x01;
  v6[2] = 0x0d;
  v6[3] = 0xb8;
  v6[15] = 1;
  EXPECT_EQ(plx::net::IpAddressToText(v6), L"2001:db8::1");
  for (const std::size_t size : {0u, 6u, 15u}) {
    try {
      plx::net::IpAddressToText(std::vector<std::uint8_t>(size, 1));
      ADD_FAILURE() << size << " bytes";
    } catch (const plx::exceptions::error& e) {
      EXPECT_STREQ(e.what(), "failure");
    }
  }
}

}  // namespace
