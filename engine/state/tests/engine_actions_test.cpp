// The engine's own actions and the kinds it replaces, run in the engine state on a fresh machine.
#include "engine/state/actions/actions_factory_ex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/root/objects/shared_objects.h"
#include "base/root/objects/tests/handler_device.h"
#include "engine/state/mervik_state.h"
#include "platform/services/devices/devices.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "script/tests/action_fixture.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/service_processes.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using repository::testing::LoadAction;
using repository::testing::Logged;
using repository::testing::SavedAction;

constexpr const wchar_t* kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class RecordingCallback : public IActionCallback {
 public:
  std::int32_t AcsExtractFile(const std::wstring&, const std::wstring&, const std::wstring&) override { return 0; }
  std::int32_t AcsCommitFiles(const std::set<std::wstring>&) override { return 0; }
  std::int32_t AcsInstallProducts(std::uint32_t amount) override {
    progress.push_back(amount);
    return 21;
  }
  std::int32_t AcsSetNewInstaller(const wchar_t* launcher, const wchar_t* parameters,
                                  const wchar_t* directory) override {
    auto text = [](const wchar_t* p) { return p ? std::optional<std::wstring>(p) : std::nullopt; };
    installers.push_back({text(launcher), text(parameters), text(directory)});
    return 7;
  }
  std::vector<std::uint32_t> progress;
  std::vector<std::vector<std::optional<std::wstring>>> installers;
};

class EngineActions : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 100;
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    root::detail::reset_shared_objects();
    repository::testing::StartRecording();
    state = std::make_unique<MervikState>();
    state->action_callback = &callback;
    state->mSymbols.SetSymbol(L"%DIR%", L"C:\\Dir", repository::kSymbolPath);
  }
  void TearDown() override {
    plx::testing::end_services(services);
    state.reset();
    platform::unregister_device(L"plxSP");
    platform::unregister_device(L"plxSP_Handler");
    root::detail::reset_shared_objects();
    machine_test::TearDown();
  }
  std::shared_ptr<repository::IAction> Load(const std::string& xml) { return LoadAction(xml, *state); }
  std::int32_t Run(const std::string& xml) { return Load(xml)->Execute(*state); }
  // A service of a Windows program that only changes state, started when asked.
  void AddService(const wchar_t* name, bool start) {
    std::ofstream(machine().host_c("Windows/System32/x.exe"), std::ios::binary) << "MZ";
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = CreateServiceW(manager, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"C:\\Windows\\System32\\x.exe",
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    CloseServiceHandle(manager);
    ASSERT_NE(service, nullptr) << GetLastError();
    services.push_back(service);
    if (start) {
      ASSERT_EQ(Run("<start-service><name>" + strings::to_narrow_utf8(name) + "</name></start-service>"), 0);
      ASSERT_EQ(systools::QueryServiceState(name), static_cast<DWORD>(SERVICE_RUNNING));
    }
  }

  RecordingCallback callback;
  std::unique_ptr<MervikState> state;
  std::vector<SC_HANDLE> services;
};

TEST_F(EngineActions, TheEngineFactoryReplacesAndAddsItsKinds) {
  struct row {
    const char* xml;
    bool (*is)(repository::IAction*);
  };
  auto is = [](auto* sample) {
    using T = std::remove_pointer_t<decltype(sample)>;
    return +[](repository::IAction* a) { return dynamic_cast<T*>(a) != nullptr; };
  };
  const row rows[] = {
      {"<install-3rd-products/>", is((ActionsFactoryEx::ActionInstallProductsEx*)nullptr)},
      {"<init-secure-objects/>", is((ActionsFactoryEx::ActionInitSecureObjectsEx*)nullptr)},
      {"<install-driver-inf/>", is((ActionsFactoryEx::ActionInstallDriverInfEx*)nullptr)},
      {"<set-new-installer/>", is((ActionsFactoryEx::ActionSetNewInstaller*)nullptr)},
      {"<uninstall-driver-inf/>", is((ActionsFactoryEx::ActionUninstallDriverInfEx*)nullptr)},
      {"<uninstall-driver/>", is((ActionsFactoryEx::ActionUninstallDriverEx*)nullptr)},
      {"<uninstall-service/>", is((ActionsFactoryEx::ActionUninstallServiceEx*)nullptr)},
      {"<delete-obsolete-av-in-wsc/>", is((ActionsFactoryEx::ActionDeleteObsoleteAvInWsc*)nullptr)},
      {"<delete-obsolete-fw-in-wsc/>", is((ActionsFactoryEx::ActionDeleteObsoleteFwInWsc*)nullptr)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.xml);
    auto action = Load(r.xml);
    EXPECT_TRUE(r.is(action.get()));
    EXPECT_EQ(SavedAction(*action).find(std::string(r.xml).substr(1, std::string(r.xml).size() - 3)), 1u);
  }
  // The plain factory knows the partner products too, and they do nothing there.
  repository::ActionContext plain;
  plain.mActionsFactory = std::make_shared<repository::ActionsFactory>();
  auto base = LoadAction("<install-3rd-products/>", plain);
  EXPECT_EQ(base->Execute(plain), 0);
  EXPECT_TRUE(callback.progress.empty());
  EXPECT_FALSE(plain.mActionsFactory->Knows(L"init-secure-objects"));
  EXPECT_FALSE(plain.mActionsFactory->Knows(L"set-new-installer"));
}

TEST_F(EngineActions, PartnerProductsGoThroughTheCallbackWithTheDefaultAmount) {
  EXPECT_EQ(Run("<install-3rd-products/>"), 21);
  EXPECT_EQ(callback.progress, std::vector<std::uint32_t>{0});
  EXPECT_TRUE(Load("<install-3rd-products/>")->IsEqual(Load("<install-3rd-products><order>3</order></install-3rd-products>"), *state));
}

TEST_F(EngineActions, TheNewInstallerPassesOnlyWhatWasGivenExpanded) {
  const std::string xml = "<set-new-installer><launcher>%DIR%\\setup.exe</launcher><directory>%DIR%</directory>"
                          "</set-new-installer>";
  EXPECT_EQ(Run(xml), 7);
  ASSERT_EQ(callback.installers.size(), 1u);
  EXPECT_EQ(callback.installers[0][0], std::optional<std::wstring>(L"C:\\Dir\\setup.exe"));
  EXPECT_EQ(callback.installers[0][1], std::nullopt);
  EXPECT_EQ(callback.installers[0][2], std::optional<std::wstring>(L"C:\\Dir"));
  EXPECT_EQ(Logged(L"ActionSetNewInstaller: launcher='C:\\Dir\\setup.exe', params='', directory='C:\\Dir'"), 1);

  // An empty child is given: it replaces the recorded text with an empty one.
  EXPECT_EQ(Run("<set-new-installer><params/></set-new-installer>"), 7);
  EXPECT_EQ(callback.installers[1][1], std::optional<std::wstring>(L""));
  EXPECT_EQ(callback.installers[1][0], std::nullopt);

  auto action = Load(xml);
  EXPECT_EQ(SavedAction(*action), "<set-new-installer><launcher>%DIR%\\setup.exe</launcher><directory>%DIR%"
                                  "</directory><action-start-type>Auto</action-start-type></set-new-installer>");
  EXPECT_EQ(SavedAction(*Load(SavedAction(*action))), SavedAction(*action));
  EXPECT_TRUE(action->IsEqual(Load("<set-new-installer><launcher>other.exe</launcher></set-new-installer>"), *state));
  EXPECT_FALSE(action->IsEqual(Load("<install-3rd-products/>"), *state));
}

TEST_F(EngineActions, InitSecureObjectsAsksTheDriverAndThenTakesTheSecureMutex) {
  ASSERT_TRUE(state->secure_mutex.Take(0));  // the run's guard, before the driver was reachable
  ASSERT_FALSE(state->secure_mutex.HasSecureHandle());
  auto device = std::make_shared<platform::scripted_device>();
  device->answer(0xB2D600A4, {});
  platform::register_device(L"plxSP", device);
  platform::register_device(L"plxSP_Handler", std::make_shared<root::handler_device>());
  root::detail::reset_shared_objects();

  EXPECT_EQ(Run("<init-secure-objects/>"), 0);
  const auto calls = device->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 0xB2D600A4u);
  EXPECT_TRUE(calls[0].input.empty());
  EXPECT_EQ(calls[0].output_size, 0u);
  EXPECT_TRUE(state->secure_mutex.OwnsSecure());
  EXPECT_TRUE(state->secure_mutex.OwnsFallback());
  EXPECT_EQ(Logged(L"Executing 'ActionInitSecureObjectsEx'"), 1);
}

TEST_F(EngineActions, InitSecureObjectsWithoutTheDriverStillSucceeds) {
  EXPECT_EQ(Run("<init-secure-objects/>"), 0);
  EXPECT_FALSE(state->secure_mutex.OwnsSecure());
  EXPECT_TRUE(state->secure_mutex.OwnsFallback());
}

class EngineDriverInf : public EngineActions {
 protected:
  void SetUp() override {
    EngineActions::SetUp();
    // The tool stand-in exits with the hexadecimal code after a word "exit" among its arguments.
    CreateDirectoryW(L"C:\\Tools", nullptr);
    plx::testing::install_peer(machine().host_c("Tools/Infsetra.exe"));
    state->mInfsetra64Path = L"C:\\Tools\\Infsetra.exe";
  }
  static std::string Install(const std::string& code) {
    return "<install-driver-inf><inf-paths><inf-path>exit</inf-path><inf-path>" + code +
           "</inf-path></inf-paths><service-name>plxndis</service-name></install-driver-inf>";
  }
};

TEST_F(EngineDriverInf, TheNetworkConfigurationsRetryCodesWaitForTheReboot) {
  struct row {
    const char* code;
    bool retried;
  };
  for (const row r : {row{"8004A024", true}, row{"8004A025", true}, row{"80070430", true}, row{"0", false},
                      row{"5", false}}) {
    SCOPED_TRACE(r.code);
    state->reboot_needed = false;
    state->mPostUpdateList.clear();
    repository::testing::StartRecording();
    EXPECT_EQ(static_cast<std::uint32_t>(Run(Install(r.code))), std::stoul(r.code, nullptr, 16));
    EXPECT_EQ(state->mPostUpdateList.size(), r.retried ? 1u : 0u);
    EXPECT_EQ(state->IsRebootNeeded(), r.retried);
    EXPECT_EQ(Logged(L"Unable to install NDIS driver."), std::string(r.code) == "5" ? 1 : 0);
  }
}

TEST_F(EngineDriverInf, TheRepairEntryOfRunOnceSurvives) {
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair", L"C:\\P\\repair.exe /r", REG_SZ));
  EXPECT_EQ(Run(Install("0")), 0);
  std::wstring text;
  ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair", text));
  EXPECT_EQ(text, L"C:\\P\\repair.exe /r");

  ASSERT_TRUE(registry::delete_value(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair"));
  EXPECT_EQ(Run(Install("0")), 0);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair"));
}

TEST_F(EngineActions, AnUninstallOfAServiceThatStillRunsNeedsAReboot) {
  AddService(L"Running", true);
  AddService(L"Stopped", false);
  struct row {
    int operation;
    const char* xml;
    bool reboot;
  };
  const row rows[] = {
      {2, "<uninstall-service><name>Running</name></uninstall-service>", false},  // not an uninstall
      {6, "<uninstall-service><name>Stopped</name></uninstall-service>", false},
      {6, "<uninstall-service><name>Gone</name></uninstall-service>", false},  // the query fails: ignored
      {6, "<uninstall-driver><name>Gone</name></uninstall-driver>", false},
      {6, "<uninstall-service><name>Running</name></uninstall-service>", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.xml);
    state->reboot_needed = false;
    state->operation = r.operation;
    Run(r.xml);
    EXPECT_EQ(state->reboot_needed, r.reboot);
  }
}

}  // namespace
}  // namespace plx::mervik
