// The service's address texts.
#include <gtest/gtest.h>

#include "remote/corvil/address_text.h"

namespace {

std::array<std::uint8_t, 16> v6(std::initializer_list<unsigned> groups) {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t i = 0;
  for (const unsigned g : groups) {
    bytes[i++] = static_cast<std::uint8_t>(g >> 8);
    bytes[i++] = static_cast<std::uint8_t>(g & 0xff);
  }
  return bytes;
}

TEST(AddressText, Ipv4AndIpv6FormsAsTheSyncerWritesThem) {
  EXPECT_EQ(ip::format_ipv4_address({192, 0, 2, 10}), L"192.0.2.10");
  EXPECT_EQ(ip::format_ipv4_address({0, 0, 0, 0}), L"0.0.0.0");
  EXPECT_EQ(ip::format_ipv4_address({255, 1, 10, 100}), L"255.1.10.100");
  const std::pair<std::array<std::uint8_t, 16>, const wchar_t*> rows[] = {
      {v6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), L"2001:db8::1:0:0:1"},  // the first of two equal runs
      {v6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}), L"::ffff:192.0.2.1"},
      {v6({0, 0, 0, 0, 0, 0, 0, 0}), L"::"},
      {v6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0x10}), L"2001:db8::10"},
      {v6({0, 0, 0, 0, 0, 0, 0, 1}), L"::1"},
      {v6({0xfe80, 0, 0, 0, 0, 0, 0, 0}), L"fe80::"},
      {v6({0x2001, 0xdb8, 0, 1, 2, 3, 4, 5}), L"2001:db8::1:2:3:4:5"},  // a single zero group too
      {v6({0x2001, 0, 0, 1, 0, 0, 0, 1}), L"2001:0:0:1::1"},            // the longer run wins
      {v6({0xabcd, 0xef01, 0x2345, 0x6789, 0xabcd, 0xef01, 0x2345, 0x6789}),
       L"abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
  };
  for (const auto& [address, text] : rows) EXPECT_EQ(ip::format_ipv6_address(address), text);
}

}  // namespace
