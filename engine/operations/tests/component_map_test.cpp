#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/operations/tests/operations_fixture.h"
#include "engine/process/groups/group_definitions.h"
#include "packages/descriptions/package_info.h"

namespace plx::mervik::testing {
namespace {

using Entries = std::map<std::wstring, std::int32_t>;

constexpr int kX86 = 1, kX64 = 2, kIa64 = 3, kArm64 = 5;

Entries Selected(const std::vector<std::wstring>& codes) {
  Entries entries;
  for (const std::wstring& code : codes) entries[code + L"_qis"] = 1;
  return entries;
}

const Entries kX86Codes =
    Selected({L"mervik", L"dolbrack", L"setvane", L"offertool", L"ruvex", L"dumvor_x86", L"haltrun_x86"});
const Entries kX64Codes = Selected({L"mervik_x64", L"dolbrack_x64", L"setvane_x64", L"offertool_x64", L"ruvex_x64",
                                    L"dumvor_x86", L"dumvor_x64", L"haltrun_x64"});
const Entries kArm64Codes = Selected({L"dolbrack_arm64", L"setvane_arm64", L"offertool_arm64", L"ruvex_arm64",
                                      L"mervik_arm64", L"dumvor_arm64", L"haltrun_arm64"});

class ComponentMap : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    process().pkg_engine()->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, L"qis");
  }
};

TEST_F(ComponentMap, TheSetupMapFollowsThePlatformUnlessTheLatestSetupIsOld) {
  struct Case {
    const char* name;
    int platform;
    bool loaded;
    std::uint32_t latest;
    const Entries* codes;
  };
  const Entries none;
  const std::vector<Case> cases = {
      {"x86, not loaded", kX86, false, 0, &kX86Codes},
      {"x86, setup 19", kX86, true, 0x13000000, &kX86Codes},
      {"x64, setup 18", kX64, true, 0x12050400, &kX86Codes},
      {"x64, setup 19", kX64, true, 0x13000400, &kX64Codes},
      {"x64, not loaded", kX64, false, 0, &kX64Codes},
      {"x64, no latest version", kX64, true, 0xFFFFFFFF, &kX64Codes},
      {"x64, setup 18 in the wide layout", kX64, true, 0x80120400, &kX86Codes},
      {"x64, setup 19 in the wide layout", kX64, true, 0x80130400, &kX64Codes},
      {"arm64, setup 20", kArm64, true, 0x14000000, &kArm64Codes},
      {"arm64, setup 18", kArm64, true, 0x12000000, &kX86Codes},
      {"ia64, setup 19", kIa64, true, 0x13000000, &none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state().native_platform = c.platform;
    process().pkg_engine()->parts.erase(L"setup");
    if (c.loaded) process().pkg_engine()->FindOrCreatePart(L"setup")->latest.version = c.latest;
    const ObjectMap map = process().BuildComponentMap(L"setup");
    EXPECT_EQ(map.entries(), *c.codes);
    EXPECT_FALSE(map.all_selected());
    EXPECT_FALSE(map.IsSelected(L"mervik_other")) << "codes without an entry are not selected";
  }
}

TEST_F(ComponentMap, TheDefinitionsMapSelectsThePlatformsBinariesAndTools) {
  const auto expected = [](int x86, int x64, int arm64) {
    return Entries{{L"vps_binaries", 1},     {L"vps_binaries_32", x86}, {L"vps_binaries_64", x64},
                   {L"vps_binaries_a64", arm64}, {L"vps_defs_common", 1}, {L"vps_tools_32", x86},
                   {L"vps_tools_64", x64},   {L"vps_tools_a64", arm64}};
  };
  const std::vector<std::pair<int, Entries>> cases = {
      {kX86, expected(1, 0, 0)}, {kX64, expected(0, 1, 0)}, {kArm64, expected(0, 0, 1)}, {kIa64, expected(0, 0, 0)}};
  for (const auto& [platform, entries] : cases) {
    SCOPED_TRACE(platform);
    state().native_platform = platform;
    const ObjectMap map = process().BuildComponentMap(L"vps");
    EXPECT_EQ(map.entries(), entries);
    EXPECT_FALSE(map.IsSelected(L"vps_other"));
  }
}

TEST_F(ComponentMap, BusinessEditionsLeaveOutTheirRowOfBrandRuntimes) {
  const Entries business = {{L"qis_xal_crt_x86", 0}, {L"qis_xal_crt_x64", 0}, {L"qis_xal_crt_arm64", 0},
                            {L"qis_adminclient", 0}};
  const Entries edition17 = {{L"qis_qnd_crt_x86", 0}, {L"qis_qnd_crt_x64", 0}, {L"qis_qnd_crt_arm64", 0}};
  const Entries none;
  const std::vector<std::pair<int, const Entries*>> cases = {{14, &business}, {18, &business}, {20, &business},
                                                             {17, &edition17}, {12, &none},     {-1, &none}};
  for (const auto& [edition, entries] : cases) {
    SCOPED_TRACE(edition);
    state().edition = edition;
    const ObjectMap map = process().BuildComponentMap(L"program");
    EXPECT_EQ(map.entries(), *entries);
    EXPECT_TRUE(map.all_selected());
    EXPECT_EQ(map.IsSelected(L"qis_xal_crt_x64"), edition == 17 || entries->empty());
  }
}

TEST_F(ComponentMap, OtherPartsSelectEverything) {
  for (const wchar_t* part : {L"Vusk2", L"vusk2", L"extra"}) {
    const ObjectMap map = process().BuildComponentMap(part);
    EXPECT_TRUE(map.entries().empty()) << part;
    EXPECT_TRUE(map.IsSelected(L"anything")) << part;
  }
}

class PartSelection : public OperationsTest {
 protected:
  // Definitions of the program part with groups A to D; D has no package.
  void UseDefinitions() {
    auto definitions = std::make_unique<GroupDefinitions>();
    for (const wchar_t* group : {L"A", L"B", L"C", L"D"}) definitions->partGroups[L"program"][group].name = group;
    definitions->groupPackages = {{L"A", L"pa"}, {L"B", L"pb"}, {L"C", L"pc"}};
    process().SetGroupDefinitions(std::move(definitions));
  }
  SelectionMap Select(const std::set<std::wstring>& parts) {
    SelectionMap selection;
    selection.emplace(L"stale", ObjectMap(true));
    process().BuildPartSelection(parts, selection);
    return selection;
  }
};

TEST_F(PartSelection, TheDefinitionsSelectThePackagesOfSelectedGroupsThatAreNotExcluded) {
  UseDefinitions();
  struct Case {
    const char* name;
    bool selection_all;
    bool exclusion_all;
    Entries packages;
  };
  const std::vector<Case> cases = {
      {"listed groups only", false, false, {{L"pa", 1}}},
      {"absent groups selected too", true, false, {{L"pa", 1}, {L"pc", 1}, {L"", 1}}},
      {"every absent group excluded", true, true, {{L"pa", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectMap excluded(c.exclusion_all);
    excluded.Select(L"B");  // excluded and selected: nothing
    excluded.Deselect(L"A");
    ObjectMap selected(c.selection_all);
    selected.Select(L"A");
    selected.Select(L"B");
    state().disabled_groups.insert_or_assign(L"program", excluded);
    state().selected_groups.insert_or_assign(L"program", selected);

    const SelectionMap selection = Select({L"program"});
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection.at(L"program").entries(), c.packages);
    EXPECT_FALSE(selection.at(L"program").all_selected());
  }
}

TEST_F(PartSelection, PartsTheDefinitionsCannotSelectGetTheirShippedComponents) {
  state().edition = 17;
  state().native_platform = kX64;
  // No definitions at all.
  SelectionMap selection = Select({L"program", L"vps"});
  ASSERT_EQ(selection.size(), 2u);
  EXPECT_EQ(selection.at(L"program").entries(), process().BuildComponentMap(L"program").entries());
  EXPECT_TRUE(selection.at(L"program").all_selected());
  EXPECT_EQ(selection.at(L"vps").entries(), process().BuildComponentMap(L"vps").entries());

  // The part is defined, but the run state has no selection map for it.
  UseDefinitions();
  state().disabled_groups.emplace(L"program", ObjectMap(false));
  selection = Select({L"program"});
  EXPECT_TRUE(selection.at(L"program").all_selected());
  EXPECT_EQ(selection.at(L"program").entries().count(L"qis_qnd_crt_x64"), 1u);

  // Both maps, but the definitions do not know the part.
  state().selected_groups.emplace(L"vps", ObjectMap(true));
  state().disabled_groups.emplace(L"vps", ObjectMap(false));
  selection = Select({L"vps"});
  EXPECT_EQ(selection.at(L"vps").entries(), process().BuildComponentMap(L"vps").entries());
}

TEST_F(PartSelection, AnEmptySetEmptiesTheSelection) { EXPECT_TRUE(Select({}).empty()); }

}  // namespace
}  // namespace plx::mervik::testing
