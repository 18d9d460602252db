#include "engine/state/custom_installation_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using Groups = std::map<std::wstring, std::map<std::wstring, bool>>;

class CustomInstallationIniTest : public plx::testing::machine_test {
 protected:
  static void Write(const std::wstring& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
};

struct GroupsCase {
  const char* text;
  Groups groups;
};

TEST_F(CustomInstallationIniTest, GroupSectionsSelectInTheirParts) {
  const GroupsCase cases[] = {
      {"[Groups]\nabc=1\n", {{L"program", {{L"abc", true}}}}},
      // Only the scanner of product vps selects in part vps.
      {"[products.vps.scanner.groups]\ng=0\n", {{L"vps", {{L"g", false}}}}},
      {"[products.vps.other.groups]\ng=0\n", {{L"program", {{L"g", false}}}}},
      {"[products.x.scanner.groups]\ng=5\n", {{L"program", {{L"g", true}}}}},
      // A value that is not a number deselects.
      {"[Groups]\nn=yes\n", {{L"program", {{L"n", false}}}}},
      // A section without keys makes no selection for its part.
      {"[Groups]\n[products.vps.scanner.groups]\n[parts.setup.groups]\n", {}},
      // A later parts entry wins over Groups.
      {"[Groups]\na=1\nb=1\n[parts.program.groups]\na=0\n[parts.setup.groups]\ns=1\n",
       {{L"program", {{L"a", false}, {L"b", true}}}, {L"setup", {{L"s", true}}}}},
  };
  for (const GroupsCase& c : cases) {
    SCOPED_TRACE(c.text);
    Write(L"C:\\c.ini", c.text);
    CustomInstallationIni ini;
    ASSERT_TRUE(ini.Load(L"C:\\c.ini"));
    EXPECT_EQ(ini.group_selections, c.groups);
    EXPECT_TRUE(ini.properties.empty());
    EXPECT_TRUE(ini.offer_defaults.empty());
    EXPECT_TRUE(ini.stats.empty());
    EXPECT_TRUE(ini.options.empty());
  }
}

TEST_F(CustomInstallationIniTest, ReadsEveryOtherSectionAndKeepsItsContentWhenALoadFails) {
  Write(L"C:\\c.ini",
        "[Properties]\npxcfg://settings/Common/VersionSwitch=beta\n"
        "[OffersCheckboxDefault]\nbrowser=1\ntoolbar=x\n"
        "[Stats]\nsource=cd\n[Options]\nsilent=2\n");
  CustomInstallationIni ini;
  ASSERT_TRUE(ini.Load(L"C:\\c.ini"));
  EXPECT_EQ(ini.properties, (std::map<std::wstring, std::wstring>{{L"pxcfg://settings/Common/VersionSwitch", L"beta"}}));
  EXPECT_EQ(ini.offer_defaults, (std::map<std::wstring, std::int32_t>{{L"browser", 1}, {L"toolbar", 0}}));
  EXPECT_EQ(ini.stats, (std::map<std::wstring, std::wstring>{{L"source", L"cd"}}));
  EXPECT_EQ(ini.options, (std::map<std::wstring, std::wstring>{{L"silent", L"2"}}));

  EXPECT_FALSE(ini.Load(L"C:\\missing.ini"));
  EXPECT_EQ(ini.options.at(L"silent"), L"2");

  // A second file replaces everything.
  Write(L"C:\\d.ini", "[Groups]\nz=1\n");
  ASSERT_TRUE(ini.Load(L"C:\\d.ini"));
  EXPECT_TRUE(ini.properties.empty());
  EXPECT_TRUE(ini.options.empty());
  EXPECT_EQ(ini.group_selections, (Groups{{L"program", {{L"z", true}}}}));
}

}  // namespace
}  // namespace plx::mervik
