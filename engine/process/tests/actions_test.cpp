#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ini/ini_file.h"
#include "engine/process/tests/group_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::GroupXml;

const std::string kNever = "<boolean value='0'/>";
constexpr const wchar_t* kStats = L"C:\\P\\setup\\Stats.ini";

// A delete-path action of `path` in list `op`, with the given order and extra children.
std::string Delete(const std::string& op, const std::string& path, int order = 1, const std::string& extra = "") {
  return "<action-list op='" + op + "'><delete-path order='" + std::to_string(order) + "'><path>" + path +
         "</path>" + extra + "</delete-path></action-list>";
}

// The paths of the collected delete-path actions, in collection order.
std::vector<std::string> Paths(const ActionCollection& actions) {
  std::vector<std::string> paths;
  for (const auto& [order, action] : actions) {
    const std::string xml = platform::to_utf8(action->ToXmlString());
    const auto begin = xml.find("<path>") + 6;
    paths.push_back(xml.substr(begin, xml.find("</path>") - begin));
  }
  return paths;
}

std::wstring StatsValue(const std::wstring& group) {
  ini::ini_file file;
  if (!file.load(kStats)) return L"<none>";
  return file.get_section(L"Components").get_string(group, L"");
}

// Groups whose selection is the user's: checked by default, afterwards as the GUI left them.
std::vector<GroupXml> Choosable(std::vector<GroupXml> groups) {
  for (GroupXml& group : groups) {
    group.inner += "<dependency><or-list><set-selected/><is-group-installed name='" + group.name +
                   "'/></or-list></dependency>";
  }
  return groups;
}

class Actions : public testing::GroupRun {
 protected:
  void SetUp() override {
    GroupRun::SetUp();
    state().edition = 12;
    state().mLanguage = 1033;
  }
  void Define(const std::wstring& part, const std::vector<GroupXml>& groups, const std::vector<std::string>& tree = {},
              const std::string& part_actions = "") {
    GroupRun::Define(part, Choosable(groups), tree, part_actions);
  }
  // Collects for "program" after the GUI chose `selected` (every other group unchecked).
  std::uint32_t Collect(const std::set<std::wstring>& selected, bool changed = false, bool regular_only = false) {
    EXPECT_EQ(process().InitAllGroups({L"program"}, false), 0u);
    ObjectMap& gui = PartMap(storage().selected_groups, L"program");
    gui = ObjectMap(false);
    for (const std::wstring& group : selected) gui.Set(group, 1);
    return process().InitAllActions({L"program"}, changed ? std::set<std::wstring>{L"program"} : std::set<std::wstring>{},
                                    uninstall, install, regular_only);
  }
  ActionCollection uninstall;
  ActionCollection install;
};

TEST_F(Actions, AddedGroupsInstallAndRemovedGroupsUninstall) {
  state().operation = 3;
  state().product_installed = true;
  ini().parts[L"program"].groups = {{L"Kept", 1}, {L"Removed", 1}, {L"NeverHad", 0}};
  Define(L"program",
         {{"Added", Delete("install", "added") + "<require-reboot-on add='1' remove='0'/>"},
          {"Important", Delete("install", "important"), " important='1'"},
          {"Kept", Delete("install", "kept") + Delete("uninstall", "kept-off")},
          {"Removed", Delete("uninstall", "removed") + "<require-reboot-on add='0' remove='1'/>" +
                          "<file-defs><file extract_file_order='1' delete_path_order='2'><dest>C:\\f</dest><sha-256>" +
                          std::string(64, 'a') + "</sha-256></file></file-defs>"},
          {"NeverHad", Delete("uninstall", "never")}});
  ASSERT_EQ(Collect({L"Added", L"Important", L"Kept"}), 0u);
  EXPECT_EQ(Paths(install), (std::vector<std::string>{"added", "important"}));
  EXPECT_EQ(Paths(uninstall), (std::vector<std::string>{"removed", "C:\\f"}));
  EXPECT_TRUE(process().group_reboot());
  EXPECT_EQ(Logged("InitActions: reboot will be needed because the group 'Added' requires it on add"), 1u);
  EXPECT_EQ(Logged("InitActions: reboot will be needed because the group 'Removed' requires it on remove"), 1u);
  EXPECT_EQ(StatsValue(L"Added"), L"6");
  EXPECT_EQ(StatsValue(L"Important"), L"6");
  EXPECT_EQ(StatsValue(L"Removed"), L"5");
  EXPECT_EQ(StatsValue(L"Kept"), L"");
  EXPECT_FALSE(files::file_exists(L"C:\\P\\setup\\Stats.ini.tmp"));

  // A changed part installs every selected group.
  install.clear();
  uninstall.clear();
  ASSERT_EQ(Collect({L"Added", L"Important", L"Kept"}, true), 0u);
  EXPECT_EQ(Paths(install), (std::vector<std::string>{"added", "important", "kept"}));
}

TEST_F(Actions, EqualOrdersKeepTheirCollectionOrder) {
  state().operation = 2;
  Define(L"program", {{"A", Delete("install", "a5", 5)}, {"B", Delete("install", "b5", 5)},
                      {"C", Delete("install", "c3", 3) + Delete("install", "c9", 9)}});
  ASSERT_EQ(Collect({L"A", L"B", L"C"}), 0u);
  EXPECT_EQ(Paths(install), (std::vector<std::string>{"c3", "a5", "b5", "c9"}));
}

TEST_F(Actions, ConditionsAndTheRegularOnlyFilterChooseTheActions) {
  state().operation = 2;
  Define(L"program", {{"A", "<action-list op='install'>"
                            "<delete-path order='1'><path>auto</path></delete-path>"
                            "<delete-path order='2'><path>regular</path><action-start-type>Regularly</action-start-type></delete-path>"
                            "<delete-path order='3'><path>never</path><condition>" + kNever + "</condition></delete-path>"
                            "</action-list>"}},
         {}, "<action-list op='install'><delete-path order='9'><path>part</path></delete-path></action-list>");
  ASSERT_EQ(Collect({L"A"}), 0u);
  EXPECT_EQ(Paths(install), (std::vector<std::string>{"auto", "regular", "part"}));
  install.clear();
  ASSERT_EQ(Collect({L"A"}, false, true), 0u);
  EXPECT_EQ(Paths(install), (std::vector<std::string>{"regular", "part"}));  // part-level: never filtered
}

TEST_F(Actions, PartLevelActions) {
  struct Row {
    int operation;
    std::set<std::wstring> selected;
    std::vector<std::string> install, uninstall;
  };
  const std::string part_lists = Delete("install", "part-in", 50) + Delete("uninstall", "part-out", 50);
  ini().parts[L"program"].groups = {{L"A", 1}};
  for (const Row& row : {Row{2, {L"A"}, {"part-in"}, {}},
                         Row{6, {}, {"part-in"}, {"a-out", "part-out"}},
                         Row{3, {}, {"part-in"}, {"a-out", "part-out"}}}) {
    SCOPED_TRACE(row.operation);
    state().operation = row.operation;
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    Define(L"program", {{"A", Delete("uninstall", "a-out", 1)}}, {}, part_lists);
    install.clear();
    uninstall.clear();
    ASSERT_EQ(Collect(row.selected), 0u);
    EXPECT_EQ(Paths(install), row.install);
    EXPECT_EQ(Paths(uninstall), row.uninstall);
  }
}

TEST_F(Actions, RefreshedGroupsAreRemovedAgainOnRepair) {
  // "Shield" is unchecked and in the tree: it and its sub-group "Shield_x" are refreshed on repair.
  ini().parts[L"program"].groups = {};
  Define(L"program", {{"Shield", Delete("uninstall", "shield")},
                      {"Shield_x", Delete("uninstall", "shield-x")},
                      {"Shield_off", Delete("uninstall", "shield-off") + "<condition>" + kNever + "</condition>"},
                      {"Flagged", Delete("uninstall", "flagged"), " uninstall_refresh='1'"},
                      {"Other", Delete("uninstall", "other")}},
         {"Shield"});
  for (const int operation : {5, 7, 10, 3}) {
    SCOPED_TRACE(operation);
    state().operation = operation;
    uninstall.clear();
    install.clear();
    ASSERT_EQ(Collect({}), 0u);
    const std::vector<std::string> expected =
        operation == 3 ? std::vector<std::string>{} : std::vector<std::string>{"flagged", "shield", "shield-x"};
    EXPECT_EQ(Paths(uninstall), expected);
  }
  EXPECT_EQ(Logged("InitActions: group 'Shield_x' was forced to be removed again.", log::level::notice), 3u);
}

TEST_F(Actions, DuplicatesGoOnUninstallOnly) {
  const std::string post = "<post-condition><boolean value='1'/></post-condition>";
  ini().parts[L"program"].groups = {{L"A", 1}, {L"B", 1}, {L"C", 1}};
  for (const int operation : {6, 3}) {
    SCOPED_TRACE(operation);
    state().operation = operation;
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    Define(L"program", {{"A", Delete("uninstall", "same", 1)}, {"B", Delete("uninstall", "same", 2)},
                        {"C", Delete("uninstall", "same", 3, post)}});
    uninstall.clear();
    install.clear();
    ASSERT_EQ(Collect({}), 0u);
    EXPECT_EQ(Paths(uninstall).size(), operation == 6 ? 2u : 3u);
  }
  EXPECT_EQ(Logged("InitActions: 1 duplicit actions were removed from uninstallActions.", log::level::debug), 1u);
  EXPECT_EQ(Logged("InitActions: 0 duplicit actions were removed from installActions."), 1u);
}

TEST_F(Actions, AnEmptySetOrAMissingPartFails) {
  state().operation = 2;
  Define(L"program", {{"A", ""}});
  EXPECT_EQ(process().InitAllActions({}, {}, uninstall, install, false), 0xA10Cu);
  for (const wchar_t* name : {L"Vusk2", L"vusk2"}) {
    EXPECT_EQ(process().InitAllActions({name}, {}, uninstall, install, false), 0u);
  }
  EXPECT_EQ(process().InitAllActions({L"program", L"setup"}, {}, uninstall, install, false), 0xA10Cu);
  EXPECT_EQ(Logged("InitActions: definition XML for part 'setup' was not loaded yet!", log::level::error), 1u);
}

}  // namespace
}  // namespace plx::mervik
