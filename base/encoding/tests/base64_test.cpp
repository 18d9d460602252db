// Base64 text: encoded lengths and padding, the accepted and refused decoder inputs, and round trips.
#include "base/encoding/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace plx::strings {
namespace {

using bytes = std::vector<std::uint8_t>;

std::string encode(const bytes& data) { return Base64Encode(data.data(), data.data() + data.size()); }

TEST(base64, encodes_with_the_padding_of_the_last_group) {
  struct encode_case {
    bytes data;
    const char* text;
  };
  const encode_case cases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      {{0xFB, 0xFF, 0xBF}, "+/+/"},
      {{0, 0, 0, 0}, "AAAAAA=="},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, encode(c.data)) << c.text;
}

TEST(base64, decodes_padded_and_whole_groups) {
  struct decode_case {
    const wchar_t* text;
    bytes data;
  };
  const decode_case cases[] = {
      {L"Zg==", {'f'}},
      {L"Zm8=", {'f', 'o'}},
      {L"Zm9v", {'f', 'o', 'o'}},
      {L"Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}},
      {L"Zm9vYg==", {'f', 'o', 'o', 'b'}},
      {L"+/+/", {0xFB, 0xFF, 0xBF}},
      // After "=" in third place the fourth character is not read.
      {L"Zg=A", {'f'}},
      {L"Zg=\x1F600", {'f'}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.data, Base64Decode(c.text)) << testing::PrintToString(std::wstring(c.text));
}

TEST(base64, refuses_bad_lengths_and_characters_outside_the_alphabet) {
  const wchar_t* refused[] = {
      L"", L"Z", L"Zm", L"Zm9", L"Zm9vY", L"Zm9vYm",          // lengths
      L"Zm9v\nYmFy", L"Zm9v YmF", L"Zm-v", L"Zm_v",           // line break, blank, URL-safe alphabet
      L"Z=9v", L"=m9v", L"Zm9vYm==Zm9v", L"Zm==Zm9v",         // "=" outside the last group's padding places
      L"Zm9\x00E9", L"Zm9\x017A", L"Zm\x1F600v", L"Zg|=",      // codes beyond the table, "|" (124)
      L"Zg==\x7F\x7F\x7F\x7F",
  };
  for (const wchar_t* text : refused) {
    EXPECT_TRUE(Base64Decode(std::wstring(text)).empty()) << testing::PrintToString(std::wstring(text));
  }
  const wchar_t with_nul[] = L"Zm9v\0Zm9";
  EXPECT_TRUE(Base64Decode(with_nul, 8).empty());
}

TEST(base64, round_trips_every_length_and_byte_value) {
  std::mt19937 generator(7);
  for (std::size_t length = 0; length < 70; ++length) {
    bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(generator());
    const std::string text = encode(data);
    EXPECT_EQ(4 * ((length + 2) / 3), text.size());
    EXPECT_EQ(data, Base64Decode(std::wstring(text.begin(), text.end()))) << length;
  }
  bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = encode(all);
  EXPECT_EQ(all, Base64Decode(std::wstring(text.begin(), text.end())));
}

TEST(base64, the_lax_decoder_reads_any_whole_length_text_up_to_its_padding) {
  struct lax_case {
    const wchar_t* text;
    bytes data;
  };
  const lax_case cases[] = {
      {L"", {}},
      {L"Zm9vY", {}},  // not a multiple of four
      {L"Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}},
      {L"Zm8=", {'f', 'o'}},
      {L"Zg==Zm9v", {'f'}},  // stops at the first "="
      // Outside the alphabet: "-" (45) and "_" (95) have no sextet and give all six bits set.
      {L"Zm-v", {0x66, 0x6F, 0xEF}},
      {L"____", {0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.data, Base64DecodeLax(c.text)) << testing::PrintToString(std::wstring(c.text));
  }
  // The 20 characters of a plain attribution text decode to 15 bytes.
  EXPECT_EQ(15u, Base64DecodeLax(L"clid_1-seid_2-senu_3").size());
  std::mt19937 generator(11);
  for (std::size_t length = 0; length < 40; ++length) {
    bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(generator());
    const std::string text = encode(data);
    EXPECT_EQ(data, Base64DecodeLax(std::wstring(text.begin(), text.end()))) << length;
  }
}

TEST(base64, table_maps_the_alphabet_and_refuses_codes_beyond_it) {
  const auto table = detail::make_base64_table("AB");
  EXPECT_EQ(0, table['A']);
  EXPECT_EQ(1, table['B']);
  EXPECT_EQ(255, table['C']);
  EXPECT_EQ(255, table[0]);
  try {
    detail::make_base64_table("A|");
    FAIL() << "a character with code 124 fitted the table";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ("Invalid base64 alphabet", e.what());
  }
}

}  // namespace
}  // namespace plx::strings
