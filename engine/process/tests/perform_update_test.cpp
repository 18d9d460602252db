#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/root/objects/shared_objects.h"
#include "engine/progress/progress_callback.h"
#include "engine/process/tests/group_fixture.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "framework/mi/implementations.h"
#include "guard/crash_guard.h"
#include "platform/services/devices/devices.h"
#include "platform/windows.h"
#include "script/actions/actions_factory.h"
#include "script/actions/programs/program_actions.h"
#include "script/actions/services/service_actions.h"
#include "tests/support/recording_crash_guard.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {
// The crash guard of this test program: counts the dumps asked for.
std::shared_ptr<plx::testing::RecordingCrashGuard>& TestGuard() {
  static auto* guard = new std::shared_ptr<plx::testing::RecordingCrashGuard>(
      std::make_shared<plx::testing::RecordingCrashGuard>());
  return *guard;
}
}  // namespace

std::shared_ptr<plx::crashguard::ICrashGuardModule> plx::crashguard::detail::AcquireCrashGuardModule() {
  return TestGuard();
}

namespace plx::mervik {
namespace {

using testing::GroupXml;

constexpr const wchar_t* kCompleteUpdate = L"C:\\P\\setup\\CompleteUpdate.xml";

// What the scripted actions did, in order.
struct Journal {
  std::vector<std::string> ran;
};

enum class Throws { nothing, error, standard };

// An action of class Base whose Execute records its tag and answers a scripted result or exception.
template <class Base>
class Scripted : public Base {
 public:
  Scripted(Journal& journal, std::string tag, std::int32_t result, bool important, Throws throws)
      : journal_(journal), tag_(std::move(tag)), result_(result), throws_(throws) {
    this->mImportant = important;
  }
  std::int32_t Execute(repository::ActionContext& context) override {
    journal_.ran.push_back(tag_);
    if (on_execute) on_execute(context);
    if (throws_ == Throws::error) throw exceptions::error(1359, "scripted failure");
    if (throws_ == Throws::standard) throw std::runtime_error("scripted standard failure");
    return result_;
  }
  std::function<void(repository::ActionContext&)> on_execute;

 private:
  Journal& journal_;
  std::string tag_;
  std::int32_t result_;
  Throws throws_;
};

class PlainAction : public repository::ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"plain"; }
  void Load(pugi::xml_node, repository::ActionContext&) override {}
  void Save(pugi::xml_node) override {}
  std::int32_t Execute(repository::ActionContext&) override { return 0; }
  bool IsEqual(std::shared_ptr<repository::IAction>, repository::ActionContext&) override { return false; }
};

class PerformUpdate : public testing::GroupRun {
 protected:
  void SetUp() override {
    GroupRun::SetUp();
    state().edition = 12;
    state().operation = 2;
    TestGuard()->plain_dumps = 0;
    Define(L"program", {{"On", ""}, {"Off", ""}});
    PartMap(state().selected_groups, L"program").Set(L"On", 1);
    PartMap(state().initial_selected_groups, L"program").Set(L"On", 1);
  }
  void TearDown() override {
    platform::unregister_device(L"plxSP");
    GroupRun::TearDown();
  }
  template <class Base = PlainAction>
  std::shared_ptr<Scripted<Base>> Add(ActionCollection& into, const std::string& tag, std::int32_t result = 0,
                                      bool important = false, Throws throws = Throws::nothing) {
    auto action = std::make_shared<Scripted<Base>>(journal, tag, result, important, throws);
    action->mOrder = static_cast<std::uint32_t>(into.size() + 1);
    AddAction(into, action);
    return action;
  }
  std::uint32_t Perform(const std::set<std::wstring>& parts = {L"program"}) {
    return process().PerformUpdate(parts, uninstall, install);
  }
  Journal journal;
  ActionCollection uninstall;
  ActionCollection install;
};

TEST_F(PerformUpdate, EmptyCollectionsStillRecordTheRun) {
  ini().parts[L"program"].groups = {{L"Stale", 1}};
  ini().real_edition = 12;
  state().cookie = L"c";
  ASSERT_EQ(Perform(), 0u);
  EXPECT_EQ(ini().parts[L"program"].groups, (std::map<std::wstring, std::int32_t>{{L"Off", 0}, {L"On", 1}}));
  EXPECT_EQ(ini().real_edition, 12);
  EXPECT_EQ(ini().new_edition, -1);
  EXPECT_TRUE(ini().previous_editions.empty());
  EXPECT_EQ(ini().cookie, L"c");
  EXPECT_EQ(state().mRegvoy32Path, L"C:\\P\\x86\\Regvoy.exe");
  EXPECT_EQ(state().mRunDll32Path, L"C:\\P\\x86\\plxRunDll.exe");
  EXPECT_EQ(state().mInfsetra32Path, L"C:\\P\\x86\\Infsetra.exe");
  EXPECT_EQ(state().mRegvoy64Path, L"C:\\P\\Regvoy.exe");
  EXPECT_EQ(state().mRunDll64Path, L"C:\\P\\plxRunDll.exe");
  EXPECT_EQ(state().mInfsetra64Path, L"C:\\P\\Infsetra.exe");
  EXPECT_EQ(Logged("PerformUpdate: install actions (0) are executing."), 1u);
  EXPECT_EQ(Logged("PerformUpdate: uninstall actions (0) are executing."), 1u);
  EXPECT_FALSE(files::file_exists(kCompleteUpdate));
}

TEST_F(PerformUpdate, EditionsMoveOnOnlyWithTheProgramPart) {
  ini().real_edition = 10;
  ini().new_edition = 12;
  state().sub_edition = L"sub";
  state().product_id = L"qis";
  ASSERT_EQ(Perform({L"setup"}), 0u);
  EXPECT_EQ(ini().real_edition, 10);
  EXPECT_EQ(ini().new_edition, 12);
  ASSERT_EQ(Perform(), 0u);
  EXPECT_EQ(ini().previous_editions, std::vector<std::int32_t>{10});
  EXPECT_EQ(ini().real_edition, 12);
  EXPECT_EQ(ini().new_edition, -1);
  EXPECT_EQ(ini().sub_edition, L"sub");
  EXPECT_EQ(ini().product_id, L"qis");
  ASSERT_EQ(Perform(), 0u);  // now equal: nothing more appended
  EXPECT_EQ(ini().previous_editions, std::vector<std::int32_t>{10});
}

TEST_F(PerformUpdate, UncheckedGroupsAreBlacklistedInAChangeOnly) {
  PartMap(state().initial_selected_groups, L"program").Set(L"Off", 1);
  state().operation = 10;
  ASSERT_EQ(Perform(), 0u);
  EXPECT_TRUE(state().auto_deployment_blacklist_additions.empty());
  state().operation = 3;
  ASSERT_EQ(Perform(), 0u);
  EXPECT_EQ(state().auto_deployment_blacklist_additions, std::vector<std::wstring>{L"Off"});
}

TEST_F(PerformUpdate, TheReasonsForARestart) {
  struct Row {
    const char* name;
    std::function<void(PerformUpdate&)> arrange;
    bool reboot;
  };
  const Row rows[] = {
      {"nothing", [](PerformUpdate&) {}, false},
      {"uninstall of an installed product",
       [](PerformUpdate& t) {
         t.state().operation = 6;
         t.state().product_installed = true;
       },
       true},
      {"uninstall without a product", [](PerformUpdate& t) { t.state().operation = 6; }, false},
      {"program part replaced",
       [](PerformUpdate& t) {
         PartInfo* part = t.process().CreatePkgEngine().FindOrCreatePart(L"program");
         part->loaded_installed_version = 0x10000;
         part->installed.version = 0x20000;
       },
       true},
      {"program part unchanged",
       [](PerformUpdate& t) {
         PartInfo* part = t.process().CreatePkgEngine().FindOrCreatePart(L"program");
         part->loaded_installed_version = 0x10000;
         part->installed.version = 0x10000;
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    state().reboot_needed = false;
    state().operation = 2;
    state().product_installed = false;
    process().CreatePkgEngine();
    row.arrange(*this);
    ASSERT_EQ(Perform(), 0u);
    EXPECT_EQ(state().reboot_needed, row.reboot);
  }
}

TEST_F(PerformUpdate, AGroupThatDemandsARestartSetsTheFlag) {
  state().operation = 3;
  state().product_installed = true;
  ini().parts[L"program"].groups = {{L"Gone", 1}};
  process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
  Define(L"program", {{"Gone", "<require-reboot-on add='0' remove='1'/><dependency><is-group-installed name='Gone'/>"
                               "</dependency>"}});
  ASSERT_EQ(process().InitAllGroups({L"program"}, true), 0u);
  PartMap(storage().selected_groups, L"program").Set(L"Gone", 0);
  ASSERT_EQ(process().InitAllActions({L"program"}, {}, uninstall, install, false), 0u);
  ASSERT_EQ(Perform(), 0u);
  EXPECT_TRUE(state().reboot_needed);
}

TEST_F(PerformUpdate, AnUninstallPhaseRebootIsSuppressedOnlyAfterInstallActions) {
  for (const bool with_install : {true, false}) {
    SCOPED_TRACE(with_install);
    install.clear();
    uninstall.clear();
    state().transaction_reboot_dismissed = false;
    if (with_install) Add(install, "install");
    Add(uninstall, "uninstall")->on_execute = [](repository::ActionContext& context) {
      context.mTransaction.rebootNeeded = true;
    };
    ASSERT_EQ(Perform(), 0u);
    EXPECT_EQ(state().transaction_reboot_dismissed, with_install);
  }
}

TEST_F(PerformUpdate, ALogOffFailureCountsInTheInstallPhaseOnly) {
  Add<repository::ActionRunProgram>(uninstall, "u", static_cast<std::int32_t>(0xC000026B));
  ASSERT_EQ(Perform(), 0u);
  EXPECT_FALSE(state().logoff_failure);
  Add<repository::ActionRunProgram>(install, "i", static_cast<std::int32_t>(0xC000026B));
  ASSERT_EQ(Perform(), 0u);
  EXPECT_TRUE(state().logoff_failure);
}

TEST_F(PerformUpdate, ACancelledRunExecutesNothing) {
  Add(install, "i");
  Add(uninstall, "u");
  const HANDLE shutdown = root::OpenSharedEvent(EVENT_ALL_ACCESS, FALSE, 0x4007D, TRUE);
  ASSERT_NE(shutdown, nullptr);
  SetEvent(shutdown);
  EXPECT_EQ(Perform(), 0xA104u);
  ResetEvent(shutdown);
  CloseHandle(shutdown);
  EXPECT_TRUE(journal.ran.empty());
  EXPECT_EQ(Logged("PerformUpdate: uninstall actions (1) are executing."), 0u);
}

TEST_F(PerformUpdate, FailuresAndExceptions) {
  struct Row {
    const char* name;
    std::int32_t result;
    bool important;
    Throws throws;
    std::uint32_t expected;
    std::vector<std::string> ran;
  };
  const Row rows[] = {
      {"non-important failure", 5, false, Throws::nothing, 0, {"a", "b", "u"}},
      {"important failure", 5, true, Throws::nothing, 5, {"a"}},
      {"non-important error", 0, false, Throws::error, 0, {"a", "b", "u"}},
      {"important error", 0, true, Throws::error, 1359, {"a"}},
      {"important standard exception", 0, true, Throws::standard, 574, {"a"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    journal.ran.clear();
    install.clear();
    uninstall.clear();
    Add(install, "a", row.result, row.important, row.throws);
    Add(install, "b");
    Add(uninstall, "u");
    EXPECT_EQ(Perform(), row.expected);
    EXPECT_EQ(journal.ran, row.ran);
  }
  EXPECT_EQ(Logged("An action has crashed with an exception 'scripted failure' (1359)", log::level::error), 2u);
  EXPECT_EQ(Logged("An action has crashed with an exception 'scripted standard failure' (574)"), 1u);
  EXPECT_EQ(TestGuard()->plain_dumps, 3);
}

TEST_F(PerformUpdate, AFalsePostConditionSkipsTheActionButNotItsStep) {
  auto skipped = Add(install, "skipped");
  pugi::xml_document document;
  document.load_string("<post-condition><boolean value='0'/></post-condition>");
  skipped->LoadCommon(document.root(), state());
  Add(install, "ran");
  const std::uint64_t before = process().progress()->GetPosition0();
  ASSERT_EQ(Perform(), 0u);
  EXPECT_EQ(journal.ran, std::vector<std::string>{"ran"});
  EXPECT_EQ(process().progress()->GetPosition0(), before + 2);
}

TEST_F(PerformUpdate, TheDriverHearsAroundEveryServiceAction) {
  auto device = std::make_shared<platform::scripted_device>();
  device->answer(0xB2D600AC, {});
  device->answer(0xB2D600B0, {});
  platform::register_device(L"plxSP", device);
  std::vector<DWORD> seen_during;
  Add(install, "plain");
  Add<repository::ActionStopService>(install, "stop")->on_execute = [&](repository::ActionContext&) {
    for (const auto& call : device->calls()) seen_during.push_back(call.code);
  };
  Add<repository::ActionStopService>(install, "throws", 0, true, Throws::error);
  EXPECT_EQ(Perform(), 1359u);
  EXPECT_EQ(seen_during, std::vector<DWORD>{0xB2D600AC});
  std::vector<DWORD> codes;
  for (const auto& call : device->calls()) codes.push_back(call.code);
  EXPECT_EQ(codes, (std::vector<DWORD>{0xB2D600AC, 0xB2D600B0, 0xB2D600AC, 0xB2D600B0}));
}

// A deferred create-directory of `path` for group `group`.
std::shared_ptr<repository::IAction> Deferred(MervikState& state, const std::string& path, const std::wstring& group,
                                              int order = 1) {
  pugi::xml_document document;
  document.load_string(("<create-directory order='" + std::to_string(order) + "'><path>" + path +
                        "</path><action-start-type>PostUpdate</action-start-type></create-directory>")
                           .c_str());
  auto action = repository::CreateAction(state, L"create-directory");
  action->Load(document.document_element(), state);
  repository::Generic(*action).mPart = group;
  return action;
}

std::string FileText(const std::wstring& path) {
  const auto bytes = files::get_file_content(path);
  return std::string(bytes.begin(), bytes.end());
}

void Put(const std::wstring& path, const std::string& text) {
  files::set_file_content(path, text.data(), text.size(), files::content_create_always);
}

TEST_F(PerformUpdate, DeferredActionsMergeIntoTheCompleteUpdateList) {
  Put(kCompleteUpdate,
      "<actions><action-list part='program'><create-directory order='1'><path>C:\\same</path></create-directory>"
      "<create-directory order='2'><path>C:\\old</path></create-directory></action-list>"
      "<action-list part='vps'><create-directory order='3'><path>C:\\vps</path></create-directory></action-list>"
      "<action-list><create-directory order='4'><path>C:\\nopart</path></create-directory></action-list></actions>");
  AddAction(install, Deferred(state(), "C:\\same", L"On"));
  AddAction(install, Deferred(state(), "C:\\unknown", L"NoSuchGroup", 2));
  ASSERT_EQ(Perform(), 0u);
  EXPECT_TRUE(state().mPostUpdateList.size() == 2u);
  const std::string text = FileText(kCompleteUpdate);
  const auto at = [&](const std::string& what) { return text.find(what); };
  EXPECT_EQ(at("C:\\nopart"), std::string::npos);
  EXPECT_NE(at("<action-list part=\"\">"), std::string::npos);
  ASSERT_NE(at("C:\\old"), std::string::npos);
  ASSERT_NE(at("C:\\same"), std::string::npos);
  EXPECT_LT(at("C:\\old"), at("C:\\same"));  // the new copy after the remaining old ones
  EXPECT_EQ(text.find("C:\\same", at("C:\\same") + 1), std::string::npos);
  EXPECT_LT(at("<action-list part=\"program\">"), at("<action-list part=\"vps\">"));
  EXPECT_NE(at("C:\\vps"), std::string::npos);
  std::size_t removed = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    const std::string line = testing::LineText(call);
    removed += line.rfind("PerformUpdate: the action '<create-directory", 0) == 0 &&
               line.find("C:\\same") != std::string::npos &&
               line.find("' was removed from previous post-update list for part 'program'") != std::string::npos;
  }
  EXPECT_EQ(removed, 1u);
  EXPECT_FALSE(files::file_exists(std::wstring(kCompleteUpdate) + L".tmp"));
}

TEST_F(PerformUpdate, ADamagedCompleteUpdateListIsKeptAside) {
  Put(std::wstring(kCompleteUpdate) + L".bad", "older");
  Put(kCompleteUpdate, "<actions><action-list part='program'>");
  AddAction(install, Deferred(state(), "C:\\new", L"On"));
  ASSERT_EQ(Perform(), 0u);
  EXPECT_EQ(FileText(std::wstring(kCompleteUpdate) + L".bad"), "<actions><action-list part='program'>");
  EXPECT_NE(FileText(kCompleteUpdate).find("C:\\new"), std::string::npos);
}

TEST_F(PerformUpdate, AnUnwritableListIsLoggedAndKeepsTheResult) {
  files::create_directories(kCompleteUpdate);  // a folder where the file should be
  AddAction(install, Deferred(state(), "C:\\new", L"On"));
  EXPECT_EQ(Perform(), 0u);
  EXPECT_EQ(Logged("Post-update action list save has failed!", log::level::error), 1u);
}

}  // namespace
}  // namespace plx::mervik

namespace plx::mervik {
namespace {
class PerformUpdateOnArm64 : public PerformUpdate {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.architecture = L"arm64";
    return p;
  }
};

TEST_F(PerformUpdateOnArm64, NativeToolsLieUnderTheArm64Folder) {
  ASSERT_EQ(Perform(), 0u);
  EXPECT_EQ(state().mRegvoy64Path, L"C:\\P\\Regvoy.exe");  // %ROPATHA64%, not the x64 folder
  EXPECT_EQ(state().mRunDll64Path, L"C:\\P\\plxRunDll.exe");
  EXPECT_EQ(state().mRegvoy32Path, L"C:\\P\\x86\\Regvoy.exe");
}
}  // namespace
}  // namespace plx::mervik
