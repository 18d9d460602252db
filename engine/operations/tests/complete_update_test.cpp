// The complete update: the actions an update deferred run once from "CompleteUpdate.xml" (program before
// setup for equal orders), the file is consumed, the end event goes out, and the editions and the
// definitions record are settled first; files that cannot be used end the operation with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/helpers/file_content.h"
#include "base/ini/ini_values.h"
#include "engine/operations/tests/operation_doubles.h"
#include "engine/operations/tests/operations_fixture.h"
#include "engine/operations/tests/server_release_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

const std::wstring kList = std::wstring(kSetup) + L"\\CompleteUpdate.xml";
constexpr const wchar_t* kKey = L"SOFTWARE\\DoradComplete";

// An action that writes `value` under kKey as `name`, in the file's form.
std::string SetValue(int order, const std::string& name, const std::string& value) {
  return "<registry-set-value order='" + std::to_string(order) +
         "'><root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\DoradComplete</key><name>" + name +
         "</name><value-string>" + value + "</value-string></registry-set-value>";
}

std::wstring Value(const wchar_t* name) {
  std::wstring value;
  return registry::get_string(HKEY_LOCAL_MACHINE, kKey, name, value) ? value : L"(none)";
}

class CompleteUpdate : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    log::testing::calls().clear();
    ini().real_edition = 1;
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    for (const char* part : {"setup", "program", "vps"}) {
      ASSERT_EQ(LoadOneGroupPart(process(), part, std::string("qis_") + part), 0);
    }
  }
  static void WriteList(const std::string& text) {
    files::set_file_content(kList, text.data(), text.size(), files::content_create_always);
  }
  static bool ListExists() { return GetFileAttributesW(kList.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

TEST_F(CompleteUpdate, RunsTheDeferredActionsOnceProgramBeforeSetupAndConsumesTheFile) {
  // Equal orders across parts and within one; the last writer of "order" shows who ran last.
  WriteList("<?xml version='1.0'?><actions><action-list part='setup'>" + SetValue(5, "order", "setup") +
            SetValue(1, "first", "setup") + "</action-list><action-list part='program'>" +
            SetValue(5, "order", "program") + SetValue(5, "program_second", "yes") + SetValue(9, "last", "program") +
            "</action-list></actions>");
  EXPECT_EQ(process().PerformCompleteUpdate(), 0u);
  EXPECT_EQ(Value(L"order"), L"setup") << "program's order-5 actions run before setup's";
  EXPECT_EQ(Value(L"first"), L"setup");
  EXPECT_EQ(Value(L"program_second"), L"yes");
  EXPECT_EQ(Value(L"last"), L"program");
  EXPECT_FALSE(ListExists());
  EXPECT_EQ(Logged("Program completion has started."), 1u);
  EXPECT_EQ(Logged("PerformCompleteUpdate: executing of complete actions (5) has started."), 1u);
  EXPECT_EQ(JsonEvents(1), std::vector<std::string>{"70.60"});

  // A second start finds nothing to do and runs nothing again.
  ASSERT_TRUE(registry::delete_value(HKEY_LOCAL_MACHINE, kKey, L"order"));
  EXPECT_EQ(process().PerformCompleteUpdate(), 0u);
  EXPECT_EQ(Value(L"order"), L"(none)");
  EXPECT_EQ(LoggedContaining("PerformCompleteUpdate: unable to open file '" + platform::to_utf8(kList) + "'!",
                             log::level::warning),
            1u);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"70.60", "70.60"})) << "the event goes out anyway";
}

TEST_F(CompleteUpdate, FilesWithoutUsableActionsEndWithZeroAndAreGone) {
  const struct {
    const char* name;
    std::string text;
    const char* warning;
  } cases[] = {
      {"no part attribute", "<actions><action-list>" + SetValue(1, "ran", "yes") + "</action-list></actions>",
       "PerformCompleteUpdate action list is empty!"},
      {"an empty list", "<actions><action-list part='setup'/></actions>", "PerformCompleteUpdate action list is empty!"},
      {"another root", "<other><action-list part='setup'>" + SetValue(1, "ran", "yes") + "</action-list></other>",
       "PerformCompleteUpdate action list is empty!"},
      {"unknown actions only", "<actions><action-list part='setup'><no-such-action/></action-list></actions>",
       "PerformCompleteUpdate action list is empty!"},
      {"not well-formed", "<actions><action-list part='setup'>" + SetValue(1, "ran", "yes"),
       "PerformCompleteUpdate: unable to open file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::calls().clear();
    WriteList(c.text);
    EXPECT_EQ(process().PerformCompleteUpdate(), 0u);
    EXPECT_EQ(LoggedContaining(c.warning, log::level::warning), 1u);
    EXPECT_EQ(Value(L"ran"), L"(none)");
    EXPECT_FALSE(ListExists()) << "a file no run can use is not met again";
    EXPECT_EQ(LoggedContaining("executing of complete actions"), 0u);
  }
}

TEST_F(CompleteUpdate, AFailedGroupEvaluationRunsNoActionAndIsTheResult) {
  process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());  // no part defined
  WriteList("<actions><action-list part='setup'>" + SetValue(1, "ran", "yes") + "</action-list></actions>");
  EXPECT_EQ(process().PerformCompleteUpdate(), 0xA10Cu);
  EXPECT_EQ(Value(L"ran"), L"(none)");
  EXPECT_FALSE(ListExists()) << "consumed before the actions would run";
  EXPECT_EQ(Logged("PerformCompleteUpdate InitAllGroups has failed with code 41228!", log::level::warning), 1u);
  EXPECT_EQ(JsonEvents(1), std::vector<std::string>{"70.60"});
  EXPECT_EQ(json_collector().Posts().at(0).envelope["mervik"]["status"].asUInt(), 0xA10Cu) << "its own result";
}

TEST_F(CompleteUpdate, TheDefinitionsRecordAboveTheInstalledDefinitionsIsRenamed) {
  const struct {
    const char* name;
    const wchar_t* record;
    std::uint32_t version;
    const wchar_t* latest;  // null: no plxdefs.ini
    const wchar_t* name_after;
    std::uint32_t version_after;
  } cases[] = {
      {"above Latest", L"vps_win32", 0x00002000, L"1000", L"vps_windows", 0x00001000},
      {"below Latest", L"vps_win32", 0x00001000, L"2000", L"vps_win32", 0x00001000},
      {"equal to Latest", L"vps_win32", 0x00001000, L"1000", L"vps_win32", 0x00001000},
      {"Latest 0", L"vps_win32", 0x00002000, L"0", L"vps_win32", 0x00002000},
      {"Latest not a number", L"vps_win32", 0x00002000, L"zz", L"vps_win32", 0x00002000},
      {"no definitions file", L"vps_win32", 0x00002000, nullptr, L"vps_win32", 0x00002000},
      {"another name", L"vps_windows", 0x00002000, L"1000", L"vps_windows", 0x00002000},
  };
  const std::wstring defs = std::wstring(kProgram) + L"\\defs\\plxdefs.ini";
  ASSERT_TRUE(files::create_directories(std::wstring(kProgram) + L"\\defs"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::calls().clear();
    files::delete_file(defs, 1);
    if (c.latest) {
      ASSERT_TRUE(ini::write_string(defs, L"Definitions", L"Latest", c.latest));
    }
    PartVersion& vps = ini().parts[L"vps"].current;
    vps.name = c.record;
    vps.version = static_cast<std::int32_t>(c.version);
    EXPECT_EQ(process().PerformCompleteUpdate(), 0u);
    EXPECT_EQ(ini().parts[L"vps"].current.name, c.name_after);
    EXPECT_EQ(static_cast<std::uint32_t>(ini().parts[L"vps"].current.version), c.version_after);
    const bool renamed = std::wstring(c.name_after) != c.record;
    EXPECT_EQ(Logged("PerformCompleteUpdate: AV-18787 hotfix applied. Vps version set to vps_windows=4096.",
                     log::level::warning),
              renamed ? 1u : 0u);
  }
}

TEST_F(CompleteUpdate, TheEditionsAreSettledWhateverTheFileHolds) {
  const struct {
    const char* name;
    std::int32_t real, installed, fresh;
    std::int32_t installed_after;
  } cases[] = {
      {"a real edition", 12, 3, 5, 12},
      {"no real edition", -1, 3, 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ini().real_edition = c.real;
    ini().edition = c.installed;
    ini().new_edition = c.fresh;
    state().edition = 7;
    process().PerformCompleteUpdate();  // no file
    EXPECT_EQ(ini().new_edition, -1);
    EXPECT_EQ(ini().edition, c.installed_after);
    EXPECT_EQ(ini().real_edition, c.real);
    EXPECT_EQ(state().edition, -1);
  }
}

// An update whose script defers an action leaves it in CompleteUpdate.xml, which the next start runs once.
class CompleteUpdateAfterUpdate : public ServerRelease {};

TEST_F(CompleteUpdateAfterUpdate, TheDeferredActionOfAnUpdateRunsAtTheNextStart) {
  const std::string deferred =
      "<call-named-action order='3'><function-name>RefreshShell</function-name><use-run-dll>false</use-run-dll>"
      "<action-start-type>PostUpdate</action-start-type></call-named-action>";
  Serve({Part("setup", 0x14020305, Script("setup", {}, deferred)), Part("program", 0x14020305, Script("program"))},
        {Part("vps", 0x14020305, Script("vps")), Part("Vusk2", 0x14020305, "")});
  // update_packages: the definitions of every part are loaded, as the next start finds them installed.
  state().operation = 17;
  ASSERT_EQ(process().SgwUpdatePackages(&storage(), nullptr), 3);
  ASSERT_TRUE(Exists(kList));
  const std::string list = ReadHost(kList);
  EXPECT_NE(list.find("part=\"setup\""), std::string::npos) << list;
  EXPECT_NE(list.find("RefreshShell"), std::string::npos) << list;
  const std::string executed = "Executing 'CallNamedAction', 'RefreshShell'";
  EXPECT_EQ(Logged(executed), 1u) << "deferred by the update, not carried out";

  state().operation = 11;
  process().PerformCompleteUpdate();
  EXPECT_EQ(Logged(executed), 2u) << "run by the complete update";
  EXPECT_FALSE(Exists(kList));
  EXPECT_EQ(process().PerformCompleteUpdate(), 0u);
  EXPECT_EQ(Logged(executed), 2u) << "once";
}

}  // namespace
}  // namespace plx::mervik::testing
