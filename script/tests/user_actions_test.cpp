#include <gtest/gtest.h>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "platform/registry/registry.h"
#include "script/actions/users/for_each_user.h"
#include "script/conditions/xml_text.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"
#include "script/tests/user_machine.h"
#include "system/processes/security/user_profiles.h"
#include "system/registry/registry_functions.h"
#include "tests/support/junctions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;
using testing::SavedAction;

using testing::kAnna;
using testing::kUser;

// What the wrapped action saw each time it ran, and the results it gives, one per run (0 when used up).
struct Seen {
  std::wstring name, sid, groups, appdata, desktop;
  bool anna_loaded = false;
};
std::vector<Seen> runs;
std::vector<std::int32_t> results;

bool HiveLoaded(const wchar_t* sid) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_USERS, sid, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class Probe : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"probe"; }
  void Load(pugi::xml_node element, ActionContext& context) override { LoadCommon(element, context); }
  void Save(pugi::xml_node element) override {
    xml::SetName(element, GetName());
    SaveCommon(element);
  }
  std::int32_t Execute(ActionContext& context) override {
    const auto& table = context.mSymbols.table();
    runs.push_back({table.at(L"%USER_NAME%").value, table.at(L"%USER_SID%").value, table.at(L"%USER_GROUPS%").value,
                    table.at(L"%USER_APPDATA%").value, table.at(L"%USER_DESKTOP%").value, HiveLoaded(kAnna)});
    const std::size_t i = runs.size() - 1;
    return i < results.size() ? results[i] : 0;
  }
  std::wstring GetDescription(ActionContext&) override { return L"probing %USER_NAME%"; }
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext&) override { return dynamic_cast<Probe*>(other.get()); }
};

class ProbeFactory : public ActionsFactory {
 public:
  ProbeFactory() { Register<Probe>(); }
};

// The profile's user (logged on, groups Administrators and Users) and Anna (not logged on, group Users),
// besides the three service accounts of every machine.
class ForEachUserAction : public testing::ActionTest {
 protected:
  platform::machine_profile profile() const override { return testing::ProfileWithAnna({"Users"}); }
  void SetUp() override {
    ActionTest::SetUp();
    Context().mActionsFactory = std::make_shared<ProbeFactory>();
    runs.clear();
    results.clear();
    SetFolder(kUser, L"AppData", L"C:\\Users\\User\\AppData\\Roaming");
    SetFolder(kAnna, L"AppData", L"C:\\Users\\Anna\\AppData\\Roaming");
    SetFolder(kAnna, L"Desktop", L"C:\\Users\\Anna\\Desktop");
  }
  static void SetFolder(const wchar_t* sid, const wchar_t* name, const std::wstring& value) {
    testing::SetShellFolder(sid, name, value);
  }
  std::int32_t Run(const std::string& xml) {
    action = LoadAction(xml, Context());
    return action->Execute(Context());
  }
  std::shared_ptr<IAction> action;
};

TEST_F(ForEachUserAction, RunsForEveryUserWithTheirSymbolsAndLoadsHivesOnlyForTheRun) {
  ASSERT_FALSE(HiveLoaded(kAnna));
  struct Case {
    std::vector<std::int32_t> results;
    std::int32_t expected;
  };
  const Case cases[] = {{{5, 0}, 5}, {{3, 7}, 7}, {{0, 0}, 0}, {{0, 9}, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    runs.clear();
    results = c.results;
    EXPECT_EQ(Run("<for-each-user action='probe' order='3'/>"), c.expected);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].name, L"User");
    EXPECT_EQ(runs[0].sid, kUser);
    EXPECT_EQ(runs[0].groups, L"Administrators,Users");
    EXPECT_EQ(runs[0].appdata, L"C:\\Users\\User\\AppData\\Roaming\\");
    EXPECT_EQ(runs[0].desktop, L"") << "a missing value is empty, without a backslash";
    EXPECT_EQ(runs[1].name, L"Anna");
    EXPECT_EQ(runs[1].sid, kAnna);
    EXPECT_EQ(runs[1].groups, L"Users");
    EXPECT_EQ(runs[1].desktop, L"C:\\Users\\Anna\\Desktop\\");
    EXPECT_TRUE(runs[1].anna_loaded) << "the hive is loaded for the run";
    EXPECT_FALSE(HiveLoaded(kAnna)) << "and unloaded after the last user";
    EXPECT_TRUE(HiveLoaded(kUser)) << "a logged-on user's hive stays";
    for (const wchar_t* name : {L"%USER_NAME%", L"%USER_SID%", L"%USER_GROUPS%", L"%USER_APPDATA%", L"%USER_DESKTOP%",
                                L"%USER_LOCALAPPDATA%", L"%USER_STARTMENU%"}) {
      EXPECT_EQ(Context().mSymbols.table().at(name).value, L"") << name;
    }
  }
  // The description is the wrapped action's, expanded by nobody here.
  EXPECT_EQ(action->GetDescription(Context()), L"probing %USER_NAME%");
}

TEST_F(ForEachUserAction, TheUserConditionSeesEachUsersValuesAndSurvivesSaving) {
  struct Case {
    std::string condition;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {"<user-condition><is-equal left='%USER_GROUPS%' right='Users'/></user-condition>", {L"Anna"}},
      {"<user-condition><is-equal left='%USER_NAME%' right='User'/></user-condition>", {L"User"}},
      {"<user-condition><boolean value='0'/></user-condition>", {}},
      {"<user-condition/>", {L"User", L"Anna"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    action = LoadAction("<for-each-user action='probe' order='2'>" + c.condition + "</for-each-user>", Context());
    const std::string saved = SavedAction(*action);
    for (const auto& a : {action, LoadAction(saved, Context())}) {
      runs.clear();
      EXPECT_EQ(a->Execute(Context()), 0);
      std::vector<std::wstring> names;
      for (const Seen& s : runs) names.push_back(s.name);
      EXPECT_EQ(names, c.names) << saved;
    }
  }
}

// Saving writes the user condition as one and-list; a saved script must read back to the same text, not one
// level deeper each time it is read and saved again.
TEST_F(ForEachUserAction, AScriptSavedAgainAfterReadingBackKeepsItsText) {
  struct Case {
    std::string condition;
    std::size_t members;  // of the saved and-list
  };
  const Case cases[] = {
      {"<user-condition><is-equal left='%USER_NAME%' right='User'/></user-condition>", 1},
      {"<user-condition><boolean value='1'/><boolean value='0'/></user-condition>", 2},
      {"<user-condition/>", 0},
      {"<user-condition><and-list><boolean value='0'/></and-list></user-condition>", 1},
      {"<user-condition><and-list><boolean value='1'/></and-list><boolean value='0'/></user-condition>", 2},
      {"<user-condition><or-list><boolean value='1'/></or-list></user-condition>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const std::string saved =
        SavedAction(*LoadAction("<for-each-user action='probe' order='2'>" + c.condition + "</for-each-user>", Context()));
    EXPECT_EQ(SavedAction(*LoadAction(saved, Context())), saved);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(saved.c_str())) << saved;
    const pugi::xml_node users = document.document_element().child("user-condition");
    EXPECT_EQ(xml::CountElements(users), 1u) << saved;
    EXPECT_EQ(xml::CountElements(users.child("and-list")), c.members) << saved;
  }
}

TEST_F(ForEachUserAction, FolderValuesOutsideTheProfileOrThroughAJunctionAreEmpty) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Elsewhere", nullptr));
  ASSERT_TRUE(plx::testing::make_junction(L"C:\\Users\\User\\Linked", L"C:\\Elsewhere"));
  struct Case {
    std::wstring value, seen;
  };
  const Case cases[] = {
      {L"C:\\Users\\User\\AppData\\Roaming", L"C:\\Users\\User\\AppData\\Roaming\\"},
      {L"C:\\Windows\\System32", L""},
      {L"C:\\Users\\Username", L""},
      {L"C:\\Users\\User\\..\\Anna", L""},
      {L"C:\\Users\\User\\Linked\\Roaming", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetFolder(kUser, L"AppData", c.value);
    runs.clear();
    testing::StartRecording();
    EXPECT_EQ(Run("<for-each-user action='probe' order='1'/>"), 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].appdata, c.seen);
    EXPECT_EQ(Logged(L"The folder '" + c.value + L"' ('AppData') of the user '" + kUser +
                         L"' is not inside the profile 'C:\\Users\\User'; it is left empty.",
                     log::level::warning),
              c.seen.empty() ? 1 : 0);
  }
}

TEST_F(ForEachUserAction, DeletePathStagesEachUsersDeletionsWithTheirSid) {
  Context().mActionsFactory = std::make_shared<ActionsFactory>();
  for (const wchar_t* path : {L"C:\\Users\\User\\AppData\\Roaming\\old.txt", L"C:\\Users\\Anna\\AppData\\Roaming\\old.txt"}) {
    ASSERT_TRUE(files::create_directories(files::get_parent_directory(path)));
    testing::Write(path, "old");
  }
  EXPECT_EQ(Run("<for-each-user action='delete-path' order='1'><path>%USER_APPDATA%old.txt</path>"
                "<action-start-type>Immediately</action-start-type></for-each-user>"),
            0);
  std::vector<std::pair<std::wstring, std::wstring>> staged;
  for (const TransactionEntry& e : Context().mTransaction.entries()) {
    staged.emplace_back(e.source, e.user ? e.user->ToString() : L"<none>");
  }
  EXPECT_EQ(staged, (std::vector<std::pair<std::wstring, std::wstring>>{
                        {L"C:\\Users\\User\\AppData\\Roaming\\old.txt", kUser},
                        {L"C:\\Users\\Anna\\AppData\\Roaming\\old.txt", kAnna}}));
}

TEST_F(ForEachUserAction, WithoutAWrappedActionOrUsersNothingRuns) {
  struct Case {
    std::string xml;
    std::wstring warning;
  };
  const Case cases[] = {
      {"<for-each-user action='nothing' order='1'/>", L"ActionsFactory: no parser was found for 'nothing' action!"},
      {"<for-each-user order='1'/>", L"ActionsFactory: no parser was found for '' action!"},
      {"<for-each-user action='for-each-user' order='1'/>", L"for-each-user: an action cannot wrap itself!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    testing::StartRecording();
    action = LoadAction(c.xml, Context());
    EXPECT_EQ(Logged(c.warning, log::level::warning), 1);
    EXPECT_EQ(action->Execute(Context()), 2);
    EXPECT_EQ(action->GetDescription(Context()), L"");
    EXPECT_FALSE(action->IsEqual(action, Context()));
  }
  // Only the service accounts left: nothing runs, and the result is 0.
  for (const wchar_t* sid : {kUser, kAnna}) {
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                             (std::wstring(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + sid).c_str()),
              ERROR_SUCCESS);
  }
  EXPECT_EQ(Run("<for-each-user action='probe' order='1'/>"), 0);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(Context().mSymbols.table().at(L"%USER_GROUPS%").value, L"");
}

}  // namespace
}  // namespace plx::repository
