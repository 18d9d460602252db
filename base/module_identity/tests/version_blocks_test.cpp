// The walk of a version resource's block tree over bytes in memory, whole and damaged.
#include "base/module_identity/version_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/rc/resource_writer.h"

namespace {

using plx::module_identity::find_version_string;

std::vector<std::uint8_t> sample_block() {
  plx::rc::version_info info;
  info.string_tables.push_back({u"040904B0", {{u"CompanyName", u"Dorad Labs"}, {u"Comments", u""}}});
  info.string_tables.push_back({u"040704B0", {{u"ProductId", u"dorad_\U0001D11E"}, {u"ModuleId", u"core"}}});
  info.translations = {{1033, 1200}, {1031, 1200}};
  return plx::rc::build_version_block(info);
}

// Runs the walk over an exact-size heap copy, so that any read past the end is caught.
std::optional<std::u16string> walk(const std::vector<std::uint8_t>& bytes, std::u16string_view key) {
  auto copy = std::make_unique<std::uint8_t[]>(bytes.size() + 1);  // never 0 bytes; the extra one is not given
  std::copy(bytes.begin(), bytes.end(), copy.get());
  std::u16string_view value;
  if (!find_version_string(copy.get(), bytes.size(), key, value)) return std::nullopt;
  EXPECT_GE(reinterpret_cast<const std::uint8_t*>(value.data()), copy.get());
  EXPECT_LE(reinterpret_cast<const std::uint8_t*>(value.data() + value.size()), copy.get() + bytes.size());
  return std::u16string(value);
}

TEST(version_blocks_test, FindsStringsOfEveryTableWithKeysInAnyCase) {
  const auto bytes = sample_block();
  const std::pair<std::u16string, std::optional<std::u16string>> cases[] = {
      {u"ProductId", u"dorad_\U0001D11E"},
      {u"PRODUCTID", u"dorad_\U0001D11E"},
      {u"productid", u"dorad_\U0001D11E"},
      {u"CompanyName", u"Dorad Labs"},
      {u"ModuleId", u"core"},
      {u"Comments", u""},
      {u"ProductIdX", std::nullopt},
      {u"Product", std::nullopt},
      {u"040904B0", std::nullopt},  // a table is not a string
      {u"StringFileInfo", std::nullopt},
      {u"Translation", std::nullopt},  // VarFileInfo is not searched
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(walk(bytes, key), expected) << std::string(key.begin(), key.end());
  }
  EXPECT_EQ(walk({}, u"ProductId"), std::nullopt);
  std::u16string_view unused;
  EXPECT_FALSE(find_version_string(nullptr, 100, u"ProductId", unused));
}

TEST(version_blocks_test, TruncatedTreesNeverReadOutsideTheirBytes) {
  const auto whole = sample_block();
  int found = 0;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + size);
    if (walk(cut, u"ModuleId")) ++found;
  }
  // The root's own length no longer fits any shorter image, so nothing is found in any of them.
  EXPECT_EQ(found, 0);
}

TEST(version_blocks_test, DamagedLengthsEndTheWalkWithoutFaults) {
  const auto whole = sample_block();
  // Every 16-bit field of the image set to values that break lengths: the walk ends or skips, never faults.
  for (std::size_t at = 0; at + 1 < whole.size(); at += 2) {
    for (std::uint16_t damage : {0x0000, 0x0001, 0x0007, 0x0008, 0x7FFF, 0xFFFF}) {
      auto bytes = whole;
      bytes[at] = static_cast<std::uint8_t>(damage);
      bytes[at + 1] = static_cast<std::uint8_t>(damage >> 8);
      walk(bytes, u"ModuleId");
      walk(bytes, u"ProductId");
    }
  }
  // A short root ends the list at once; so does a root that claims more than the image holds.
  for (std::uint16_t root_length : {std::uint16_t{7}, static_cast<std::uint16_t>(whole.size() + 4)}) {
    auto bytes = whole;
    bytes[0] = static_cast<std::uint8_t>(root_length);
    bytes[1] = static_cast<std::uint8_t>(root_length >> 8);
    EXPECT_EQ(walk(bytes, u"ProductId"), std::nullopt) << root_length;
  }
}

TEST(version_blocks_test, PrefixesCompareCaseInsensitively) {
  using plx::module_identity::starts_with_key;
  EXPECT_TRUE(starts_with_key(u"XAL_test", u"xal"));
  EXPECT_TRUE(starts_with_key(u"xal", u"XAL"));
  EXPECT_FALSE(starts_with_key(u"xa", u"xal"));
  EXPECT_FALSE(starts_with_key(u"_xal", u"xal"));
  EXPECT_TRUE(plx::module_identity::keys_equal(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
}

}  // namespace
