#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/process/tests/group_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::GroupXml;

const std::string kNever = "<boolean value='0'/>";
const std::string kAlways = "<boolean value='1'/>";

std::string Selects(const std::string& group) { return "<is-group-installed name='" + group + "'/>"; }

class Groups : public testing::GroupRun {
 protected:
  void SetUp() override {
    GroupRun::SetUp();
    state().operation = 2;
    state().edition = 12;
    state().mLanguage = 1033;
  }
};

TEST_F(Groups, AFreshInstallationStartsFromTheDefinitionsDefaults) {
  Define(L"program", {{"Plain", ""},
                      {"Excluded", "<condition>" + kNever + "</condition>"},
                      {"HiddenDefault", "<visibility>" + kNever + "</visibility>"},
                      {"Locked", "<enabled>" + kNever + "</enabled><indent><boolean value='1'/></indent>"},
                      {"Follows", "<dependency>" + Selects("Plain") + "</dependency>"},
                      {"Refuses", "<dependency><not>" + Selects("Plain") + "</not></dependency>"}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);

  struct Row {
    const wchar_t* group;
    bool selected, hidden, excluded, enabled, indented;
  };
  for (const Row& row : {Row{L"Plain", true, false, false, true, false},
                         Row{L"Excluded", false, false, true, true, false},
                         Row{L"HiddenDefault", false, true, false, true, false},
                         Row{L"Locked", true, false, false, false, true},
                         Row{L"Follows", true, false, false, true, false},
                         Row{L"Refuses", false, false, false, true, false}}) {
    SCOPED_TRACE(platform::to_utf8(row.group));
    EXPECT_EQ(Selected(row.group), row.selected);
    EXPECT_EQ(Hidden(row.group), row.hidden);
    EXPECT_EQ(Flag(state().disabled_groups, row.group), row.excluded);
    EXPECT_EQ(Flag(state().enabled_groups, row.group), row.enabled);
    EXPECT_EQ(Flag(state().indented_groups, row.group), row.indented);
    EXPECT_EQ(Flag(state().initial_selected_groups, row.group), row.selected);
    // The GUI receives the same six maps.
    EXPECT_EQ(Flag(storage().selected_groups, row.group), row.selected);
    EXPECT_EQ(Flag(storage().hidden_groups, row.group), row.hidden);
    EXPECT_EQ(Flag(storage().excluded_groups, row.group), row.excluded);
    EXPECT_EQ(Flag(storage().enabled_groups, row.group), row.enabled);
    EXPECT_EQ(Flag(storage().indented_groups, row.group), row.indented);
    EXPECT_EQ(Flag(storage().initial_selected_groups, row.group), row.selected);
  }
  EXPECT_FALSE(state().default_selection);
  EXPECT_EQ(Logged("Unable to evaluate group dependencies!"), 0u);
}

// A chain G1 <- G2 <- ... <- Gn: each pass settles one more link, as the groups are visited in name order.
std::vector<GroupXml> Chain(int length) {
  std::vector<GroupXml> groups;
  for (int i = 1; i <= length; ++i) {
    const std::string next = "G" + std::to_string(i + 1);
    groups.push_back({"G" + std::to_string(i), i == length ? "" : "<dependency>" + Selects(next) + "</dependency>"});
  }
  return groups;
}

TEST_F(Groups, DependenciesGetEightPasses) {
  struct Row {
    std::vector<GroupXml> groups;
    std::size_t errors;
  };
  const std::vector<GroupXml> flipping = {{"A", "<dependency><not>" + Selects("B") + "</not></dependency>"},
                                          {"B", "<dependency>" + Selects("A") + "</dependency>"}};
  for (const Row& row : {Row{Chain(7), 0}, Row{Chain(8), 1}, Row{flipping, 1}}) {
    SCOPED_TRACE(row.groups.size());
    log::testing::calls().clear();
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    Define(L"program", row.groups);
    ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
    EXPECT_EQ(Logged("Unable to evaluate group dependencies!", log::level::error), row.errors);
  }
  // The seven-link chain settled with every group selected.
  process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
  Define(L"program", Chain(7));
  ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
  EXPECT_TRUE(Selected(L"G1"));
}

TEST_F(Groups, TheChangedGroupIsEvaluatedLast) {
  // "A" reads "B": with "B" changed (visited last) "A" still sees B's old selection in that pass.
  Define(L"program", {{"A", "<dependency>" + Selects("B") + "</dependency>"}, {"B", "<dependency>" + kAlways + "</dependency>"}});
  ObjectMap& selected = PartMap(state().selected_groups, L"program");
  PartMap(state().disabled_groups, L"program");
  selected.Set(L"A", 0);
  selected.Set(L"B", 0);
  process().EvaluateGroupDependencies(L"program", L"A");
  EXPECT_TRUE(Selected(L"A"));
  EXPECT_TRUE(Selected(L"B"));
}

// A user who unticks a group that nothing depends on keeps it unticked: the later passes (the run's
// collection of actions, the GUI's notifications) leave a recorded or chosen value as it is; a dependency
// that holds still selects, an excluded group is still out, a group with no value yet is selected.
TEST_F(Groups, AGroupWithoutADependencyKeepsTheRecordedOrChosenSelection) {
  state().operation = 10;
  ini().edition = 12;
  ini().parts[L"program"].groups = {{L"Unticked", 0}, {L"Ticked", 1}, {L"StateValue", 2}, {L"Forced", 0},
                                    {L"ExcludedOn", 1}};
  Define(L"program", {{"Unticked", ""},
                      {"Ticked", ""},
                      {"StateValue", ""},
                      {"Forced", "<dependency>" + kAlways + "</dependency>"},
                      {"ExcludedOn", "<condition>" + kNever + "</condition>"},
                      {"NotRecorded", ""}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, true), 0u);
  process().EvaluateGroupDependencies(L"program", L"");
  const ObjectMap& selected = PartMap(state().selected_groups, L"program");
  EXPECT_FALSE(Selected(L"Unticked"));
  EXPECT_TRUE(Selected(L"Ticked"));
  EXPECT_EQ(selected.entries().at(L"StateValue"), 2);
  EXPECT_TRUE(Selected(L"Forced"));
  EXPECT_FALSE(Selected(L"ExcludedOn"));
  EXPECT_TRUE(Selected(L"NotRecorded"));

  // The run's choice the other way round stands too, also when the GUI names the group it changed.
  PartMap(state().selected_groups, L"program").Set(L"Unticked", 1);
  PartMap(state().selected_groups, L"program").Set(L"Ticked", 0);
  process().EvaluateGroupDependencies(L"program", L"Ticked");
  EXPECT_TRUE(Selected(L"Unticked"));
  EXPECT_FALSE(Selected(L"Ticked"));
}

TEST_F(Groups, KeepingTheSelectionDeploysNewTreeGroupsUnlessBlacklisted) {
  state().operation = 5;
  ini().edition = 12;
  ini().parts[L"program"].groups = {{L"KeptOff", 0}, {L"KeptOn", 1}, {L"Recorded2", 2}};
  process().blacklist = {L"Blacklisted"};
  Define(L"program", {{"KeptOff", ""}, {"KeptOn", ""}, {"Recorded2", ""}, {"New", ""}, {"Blacklisted", ""},
                      {"OutsideTree", ""}, {"HiddenNew", "<visibility>" + kNever + "</visibility>"}},
         {"KeptOff", "KeptOn", "New", "Blacklisted", "HiddenNew"});
  ASSERT_EQ(process().InitAllGroups({L"program"}, true), 0u);

  EXPECT_FALSE(Selected(L"KeptOff"));  // recorded and still available: its recorded value, even 0
  EXPECT_TRUE(Selected(L"KeptOn"));
  EXPECT_EQ(PartMap(state().selected_groups, L"program").entries().at(L"Recorded2"), 2);
  EXPECT_TRUE(Selected(L"New"));
  EXPECT_FALSE(Selected(L"Blacklisted"));
  EXPECT_FALSE(Selected(L"OutsideTree"));
  EXPECT_FALSE(Selected(L"HiddenNew"));
}

TEST_F(Groups, AnotherInstalledEditionJudgesAvailabilityByItsConditions) {
  // Installed "free" (14), installing "ultimate" (12).
  state().operation = 3;
  ini().real_edition = 14;
  ini().parts[L"program"].groups = {{L"UltimateOnly", 0}, {L"Always", 0}, {L"HiddenOn", 1}};
  Define(L"program", {{"UltimateOnly", "<condition><is-edition name='ultimate'/></condition>"},
                      {"Always", ""},
                      {"HiddenOn", "<visibility>" + kNever + "</visibility>"}},
         {"UltimateOnly", "Always", "HiddenOn"});
  ASSERT_EQ(process().InitAllGroups({L"program"}, true), 0u);
  EXPECT_TRUE(Selected(L"UltimateOnly"));  // unavailable under the installed edition: new to this one
  EXPECT_FALSE(Selected(L"Always"));
  EXPECT_FALSE(Selected(L"HiddenOn"));  // hidden and selected: unselected, not made visible
  EXPECT_TRUE(Hidden(L"HiddenOn"));
  EXPECT_EQ(state().edition, 12);
  EXPECT_EQ(Logged("InitGroups: evaluating conditions and visibilities for previous 'Dorad Business Endpoint Security' edition"),
            1u)
      << "the installed edition's name";
}

TEST_F(Groups, TheSameEditionMakesHiddenSelectedGroupsVisible) {
  state().operation = 3;
  ini().real_edition = 12;
  ini().parts[L"program"].groups = {{L"HiddenOn", 1}};
  Define(L"program", {{"HiddenOn", "<visibility>" + kNever + "</visibility>"}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, true), 0u);
  EXPECT_TRUE(Selected(L"HiddenOn"));
  EXPECT_FALSE(Hidden(L"HiddenOn"));
}

TEST_F(Groups, ConfigurationComponentsSteerTheProgramGroups) {
  struct Row {
    std::uint32_t value;
    int start_mode;
    int operation;
    bool selected, hidden;
    const char* line;
  };
  const Row rows[] = {
      {0, 1, 2, false, false, "The group state has been changed from config.def - 'X'=0"},
      {1, 1, 2, true, false, "The group state has been changed from config.def - 'X'=1"},
      {2, 1, 2, true, false, "The group 'X' has been made visible"},
      {2, 2, 2, false, false, "The group 'X' has been made unchecked"},
      {3, 1, 3, false, true, "The group 'X' has been made unchecked and hidden"},
      {4, 1, 2, true, false, "The group 'X' has been made hidden"},  // selected again unhides it
      {4, 2, 2, false, true, "The group 'X' has been made hidden"},
      {1, 1, 5, false, false, nullptr},  // repair: the configuration does not check it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.value << " mode " << row.start_mode << " op " << row.operation);
    log::testing::calls().clear();
    state().start_mode = row.start_mode;
    state().operation = row.operation;
    storage().components = {{L"X", row.value}, {L"Off", 1}};
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    Define(L"program", {{"X", row.value == 1 ? "<dependency>" + kNever + "</dependency>" : ""},
                        {"Off", "<condition>" + kNever + "</condition>"}});
    ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
    EXPECT_EQ(Selected(L"X"), row.selected);
    EXPECT_EQ(Hidden(L"X"), row.hidden);
    EXPECT_FALSE(Selected(L"Off"));  // excluded groups are never touched
    if (row.line) {
      EXPECT_EQ(Logged(row.line, log::level::info), 1u);
    }
    EXPECT_EQ(Logged("The group state has been changed from config.def - 'Off'=1"), 0u);
  }
}

TEST_F(Groups, ValueTwoUnchecksAGroupDeployedDuringAProgramUpdate) {
  state().operation = 10;
  ini().edition = 12;
  ini().parts[L"program"].groups = {{L"Old", 1}};
  storage().components = {{L"New", 2}, {L"Old", 2}};
  Define(L"program", {{"New", ""}, {"Old", ""}}, {"New", "Old"});
  ASSERT_EQ(process().InitAllGroups({L"program"}, true), 0u);
  EXPECT_FALSE(Selected(L"New"));
  EXPECT_TRUE(Selected(L"Old"));
}

TEST_F(Groups, BlacklistedGroupsIgnoreOtherConfigurationValues) {
  process().blacklist = {L"X"};
  storage().components = {{L"X", 0}};
  Define(L"program", {{"X", ""}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
  EXPECT_TRUE(Selected(L"X"));
}

TEST_F(Groups, InstallingTheFreeFamilyEditionOverThePaidOneKeepsThePaidOne) {
  ini().real_edition = 22;
  state().edition = 21;
  Define(L"program", {{"X", ""}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
  EXPECT_EQ(state().edition, 22);
  EXPECT_EQ(Logged("InitAllGroups: Z4 reinstall - Z4 free to Z4 paid.", log::level::warning), 1u);

  state().edition = -1;
  ini().new_edition = 19;
  state().operation = 3;
  ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
  EXPECT_EQ(state().edition, 19);  // the one edition rule, no Z4 step outside an installation
}

TEST_F(Groups, TheLanguageFollowsTheInstalledLanguageGroup) {
  storage().supported_languages = {1031, 1033};
  state().mLanguage = 1036;
  ini().parts[L"program"].groups = {{L"lang_deu", 1}};
  Define(L"program", {{"lang_deu", "<language>1031</language>"},
                      {"lang_eng", "<language>1033</language>"},
                      {"lang_fra", "<language>1036</language>"}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
  EXPECT_EQ(state().mLanguage, 1031);
  EXPECT_EQ(storage().language, 1031);
  // An unsupported language's group is unchecked in the GUI's copy only.
  EXPECT_FALSE(Flag(storage().selected_groups, L"lang_fra"));
  EXPECT_TRUE(Selected(L"lang_fra"));
}

TEST_F(Groups, TheLanguageIsOneTheConfigurationSupports) {
  struct Row {
    const char* name;
    std::set<std::uint16_t> supported;
    std::uint16_t language;
    std::vector<GroupXml> groups;
    std::uint16_t chosen;
    const wchar_t* checked;
  };
  const Row rows[] = {
      {"supported", {1031, 1033}, 1031, {{"qis_dll_ger", "<language>1031</language>"}}, 1031, L"qis_dll_ger"},
      // Language 1 has no setup-language record and 1033 is not supported: the smallest id's first group.
      {"1033 missing",
       {1, 2},
       1045,
       {{"b_one", "<language>1</language>"}, {"c_one", "<language>1</language>"}, {"qis_dll_eng", "<language>1033</language>"}},
       1,
       L"b_one"},
      {"no group of the smallest id", {1, 2}, 1045, {{"d_two", "<language>2</language>"}}, 1033, L"qis_dll_eng"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    storage().supported_languages = row.supported;
    storage().selected_groups.clear();
    state().mLanguage = row.language;
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    Define(L"program", row.groups);
    ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
    EXPECT_EQ(state().mLanguage, row.chosen);
    EXPECT_EQ(storage().language, row.chosen);
    const auto& entries = PartMap(storage().selected_groups, L"program").entries();
    ASSERT_TRUE(entries.count(row.checked));
    EXPECT_EQ(entries.at(row.checked), 1);
  }
}

TEST_F(Groups, ALanguageWithoutAGroupSwitchesTo1033) {
  state().mLanguage = 1045;
  Define(L"program", {{"lang_deu", "<language>1031</language>"}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, false), 0u);
  EXPECT_EQ(state().mLanguage, 1033);
  EXPECT_EQ(storage().language, 1033);
  EXPECT_EQ(Logged("InitAllGroups: language 1045 was not found in product XML -> switched to 1033", log::level::error),
            1u);
}

TEST_F(Groups, PartsWithoutDefinitionsFail) {
  Define(L"program", {{"X", ""}});
  EXPECT_EQ(process().InitAllGroups({}, false), 0xA10Cu);
  // Never evaluated, in whatever case a part set names it.
  for (const wchar_t* name : {L"Vusk2", L"vusk2", L"VUSK2"}) {
    EXPECT_EQ(process().InitAllGroups({name}, false), 0u);
    EXPECT_EQ(state().selected_groups.count(name), 0u);
  }
  EXPECT_EQ(process().InitAllGroups({L"program", L"vps"}, false), 0xA10Cu);
  EXPECT_EQ(Logged("InitGroups: definition XML for part 'vps' was not loaded yet!", log::level::error), 1u);
  process().SetGroupDefinitions(nullptr);
  EXPECT_EQ(process().InitAllGroups({L"program"}, false), 0xA10Cu);
  EXPECT_EQ(Logged("InitAllGroups: definition XML was not loaded yet!", log::level::error), 1u);
}

TEST_F(Groups, AliasesBecomeSymbolsWhenTheirConditionHolds) {
  Define(L"program", {{"X", ""}}, {},
         "",
         "<expand-symbol-alias><dest>C:\\Target</dest><src>%ALIAS_PATH%</src><type>path</type></expand-symbol-alias>"
         "<expand-symbol-alias><dest>plain</dest><src>%ALIAS_TEXT%</src></expand-symbol-alias>"
         "<expand-symbol-alias><condition>" + kNever + "</condition><dest>no</dest><src>%ALIAS_NO%</src>"
         "</expand-symbol-alias>");
  process().ResolveExpandSymbolAliases({L"program"});
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%ALIAS_PATH%x"), L"C:\\Target\\x");
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%ALIAS_TEXT%x"), L"plainx");
  EXPECT_EQ(state().mSymbols.table().count(L"%ALIAS_NO%"), 0u);
  EXPECT_EQ(Logged("Expand symbol alias '%ALIAS_PATH%' -> 'C:\\Target' [true] has been added", log::level::info), 1u);
  EXPECT_EQ(Logged("Resolving expand symbol alias condition for '%ALIAS_NO%' -> 'no' [normal]", log::level::debug), 1u);
}

}  // namespace
}  // namespace plx::mervik
