// The process, event and device actions: closing processes by name and path, setting and resetting named and
// shared events with the wait for a listener, and control codes sent to a scripted device or, for the trust
// request, to a double of the driver bridge.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/root/objects/shared_objects.h"
#include "framework/mi/implementations.h"
#include "platform/services/devices/devices.h"
#include "platform/windows.h"
#include "guard/drivers/driver_bridge.h"
#include "script/actions/processes/process_actions.h"
#include "script/tests/action_fixture.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::driver_bridge {
namespace {

// What the trust requests asked, and whether the driver counts as loaded.
struct BridgeRecord {
  bool loaded = true;
  std::vector<std::pair<DWORD, bool>> requests;
};
BridgeRecord& Bridge() {
  static BridgeRecord record;
  return record;
}

class DriverDouble : public ISelfProtectionDriver {
 public:
  const char* ImplementationTypeName() const noexcept override { return "plx::driver_bridge::DriverDouble"; }
  bool IsDriverLoaded() override { return Bridge().loaded; }
  std::uint32_t SetProcessTrust(DWORD process_id, bool trust) override {
    Bridge().requests.emplace_back(process_id, trust);
    return 0x1234;
  }
  // The action asks for nothing else.
  bool IsDriverInstalled() override { return Unused<bool>(); }
  std::shared_ptr<IDeviceIoCommunication> GetPrivateDeviceIo() override { return Unused<std::shared_ptr<IDeviceIoCommunication>>(); }
  std::shared_ptr<IDeviceIoCommunication> GetPublicDeviceIo() override { return Unused<std::shared_ptr<IDeviceIoCommunication>>(); }
  std::shared_ptr<IDeviceIoObserver> GetPrivateDeviceIoObserver() override { return Unused<std::shared_ptr<IDeviceIoObserver>>(); }
  std::uint32_t SetProcessTrustEx(std::uint32_t, bool, std::uint8_t) override { return Unused<std::uint32_t>(); }
  std::uint32_t SetValueSwitch(std::uint32_t, bool) override { return Unused<std::uint32_t>(); }
  std::uint32_t NotifyProcessCrash(DWORD) override { return Unused<std::uint32_t>(); }
  std::uint32_t SendValueAndByte(std::uint32_t, std::uint8_t) override { return Unused<std::uint32_t>(); }
  std::uint32_t QueryByte(std::uint32_t, std::uint32_t&) override { return Unused<std::uint32_t>(); }
  std::uint32_t QueryValue(std::uint32_t&) override { return Unused<std::uint32_t>(); }
  std::uint32_t SendTaggedValue(std::uint32_t) override { return Unused<std::uint32_t>(); }
  std::uint32_t SetFlagSwitch(bool) override { return Unused<std::uint32_t>(); }

 private:
  template <class T>
  static T Unused() {
    ADD_FAILURE() << "the action called an operation it does not need";
    return T{};
  }
};

class BridgeDouble final : public mi::Module<IDriverBridgeModule> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::driver_bridge::BridgeDouble"; }
  std::shared_ptr<ISelfProtectionDriver> CreateSelfProtectionDriver() override {
    return std::make_shared<DriverDouble>();
  }
  std::shared_ptr<ISelfProtectionDriver> CreateSelfProtectionDriver(std::uint32_t) override { return nullptr; }
  std::shared_ptr<IAntiRootKitDriver> CreateAntiRootKitDriver() override { return nullptr; }
  std::shared_ptr<IMonitorFilterDriver> CreateMonitorFilterDriver() override { return nullptr; }
  std::shared_ptr<ISandboxDriver> CreateSandboxDriver() override { return nullptr; }
  std::shared_ptr<INetHubDriver> CreateNetHubDriver() override { return nullptr; }
  std::shared_ptr<IStreamFilterDriver> CreateStreamFilterDriver(bool) override { return nullptr; }
  std::shared_ptr<IRdrDriver> CreateRdrDriver() override { return nullptr; }
};

}  // namespace

namespace detail {
std::shared_ptr<IDriverBridgeModule> AcquireDriverBridgeModule() {
  // The module accessor keeps only a weak reference.
  static const std::shared_ptr<IDriverBridgeModule> module = std::make_shared<BridgeDouble>();
  return module;
}
}  // namespace detail

}  // namespace plx::driver_bridge

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;

// The first entry at `level` that begins with `prefix`; empty when none.
std::wstring LoggedStartingWith(const std::wstring& prefix, int level) {
  for (const auto& call : log::testing::calls_snapshot()) {
    const std::wstring text = call.wide.empty() ? strings::to_wide_utf8(call.text) : call.wide;
    if (call.level == level && text.rfind(prefix, 0) == 0) return text;
  }
  return {};
}

class ProcessActions : public testing::ActionTest {
 protected:
  void TearDown() override {
    for (HANDLE h : started_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    ActionTest::TearDown();
  }
  HANDLE Start(const std::wstring& image) {
    std::wstring line = L"\"" + image + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    started_.push_back(pi.hProcess);
    return pi.hProcess;
  }
  std::int32_t Run(const std::string& xml) { return LoadAction(xml, Context())->Execute(Context()); }

  std::vector<HANDLE> started_;
};

TEST_F(ProcessActions, CloseProcessEndsTheMatchesOfNameAndPathOnly) {
  for (const wchar_t* image : {L"C:\\p\\x.exe", L"C:\\q\\x.exe", L"C:\\p\\y.exe"}) {
    plx::testing::install_program_standin(image);
  }
  plx::testing::plan_program_standin(L"x.exe", {plx::testing::standin::hang});
  plx::testing::plan_program_standin(L"y.exe", {plx::testing::standin::hang});
  HANDLE in_p = Start(L"C:\\p\\x.exe");
  HANDLE in_q = Start(L"C:\\q\\x.exe");
  HANDLE other = Start(L"C:\\p\\y.exe");

  EXPECT_EQ(Run("<close-process><path>C:\\P\\X.EXE</path></close-process>"), 0);
  ASSERT_EQ(WaitForSingleObject(in_p, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeProcess(in_p, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(WaitForSingleObject(in_q, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "another path";
  EXPECT_EQ(WaitForSingleObject(other, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "another name";
  EXPECT_EQ(Logged(L"ActionCloseProcess: All processes has been successfully terminated.", log::level::info), 1);

  // By name alone, without regard to case: the other x.exe.
  EXPECT_EQ(Run("<close-process><name>X.exe</name></close-process>"), 0);
  EXPECT_EQ(WaitForSingleObject(in_q, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(other, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Nothing left to close.
  EXPECT_EQ(Run("<close-process><name>x.exe</name></close-process>"), 0);
  EXPECT_EQ(Logged(L"ActionCloseProcess: All processes has been successfully terminated.", log::level::info), 3);
}

TEST_F(ProcessActions, CloseProcessNeedsANameOrAPath) {
  try {
    Run("<close-process/>");
    FAIL() << "no name and no path";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 87);
  }
  EXPECT_EQ(Logged(L"ActionCloseProcess: Missing required arguments!", log::level::error), 1);
  EXPECT_TRUE(LoggedStartingWith(L"ActionCloseProcess: Closing following", log::level::info).empty());
}

TEST_F(ProcessActions, DuplicatesShareEveryKey) {
  struct Case {
    const char* first;
    const char* second;
    bool equal;
  } cases[] = {
      {"<close-process><name>a.exe</name><path>C:\\p</path></close-process>",
       "<close-process><name>A.EXE</name><path>c:\\P</path></close-process>", true},
      {"<close-process><name>a.exe</name><path>C:\\p</path></close-process>",
       "<close-process><name>b.exe</name><path>C:\\p</path></close-process>", false},
      {"<close-process><path>C:\\p\\a.exe</path></close-process>",
       "<close-process><path>C:\\q\\a.exe</path></close-process>", false},
      {"<set-event><event-name>A</event-name><event-state>Signaled</event-state></set-event>",
       "<set-event><event-name>A</event-name><event-state>Nonsignaled</event-state></set-event>", true},
      {"<set-event><event-name>A</event-name><event-state>Signaled</event-state></set-event>",
       "<set-event><event-name>B</event-name><event-state>Signaled</event-state></set-event>", false},
      {"<set-event><event-id>0x40010</event-id><event-state>Signaled</event-state></set-event>",
       "<set-event><event-id>0x40011</event-id><event-state>Signaled</event-state></set-event>", false},
      {"<set-event><event-id>0x40010</event-id><event-state>Signaled</event-state></set-event>",
       "<set-event><event-id>262160</event-id><event-state>Signaled</event-state></set-event>", true},
      {"<device-io-control><device-path>\\\\.\\d</device-path><control-code>5</control-code></device-io-control>",
       "<device-io-control><device-path>\\\\.\\D</device-path><control-code>5</control-code></device-io-control>", true},
      {"<device-io-control><device-path>\\\\.\\d</device-path><control-code>5</control-code></device-io-control>",
       "<device-io-control><device-path>\\\\.\\d</device-path><control-code>6</control-code></device-io-control>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    const auto first = LoadAction(c.first, Context());
    const auto second = LoadAction(c.second, Context());
    EXPECT_EQ(first->IsEqual(second, Context()), c.equal);
    EXPECT_EQ(second->IsEqual(first, Context()), c.equal);
    // Saved and loaded again, an action is a duplicate of itself and saves the same.
    const std::string saved = testing::SavedAction(*first);
    const auto again = LoadAction(saved, Context());
    EXPECT_TRUE(again->IsEqual(first, Context()));
    EXPECT_EQ(testing::SavedAction(*again), saved);
  }
  EXPECT_EQ(LoadAction("<close-process><path>C:\\p\\x.exe</path></close-process>", Context())->GetDescription(Context()),
            L"Closing process: x.exe");
}

TEST_F(ProcessActions, SetEventSetsOrResetsANamedOrASharedEvent) {
  HANDLE named = CreateEventW(nullptr, TRUE, FALSE, L"Global\\plx-test-event");
  struct Case {
    const char* state;
    bool before;
    std::int32_t result;
    bool after;
  } cases[] = {{"Signaled", false, 0, true}, {"signaled", false, 0, true},   {"Nonsignaled", true, 0, false},
               {"NONSIGNALED", true, 0, false}, {"Pulse", false, 50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    c.before ? SetEvent(named) : ResetEvent(named);
    Context().mPostUpdateList.clear();
    EXPECT_EQ(Run(std::string("<set-event><event-name>Global\\plx-test-event</event-name><event-state>") + c.state +
                  "</event-state><timeout>0</timeout></set-event>"),
              c.result);
    EXPECT_EQ(WaitForSingleObject(named, 0) == WAIT_OBJECT_0, c.after);
    // A failure under Auto is tried again after the update.
    EXPECT_EQ(Context().mPostUpdateList.size(), c.result != 0 ? 1u : 0u);
  }
  EXPECT_EQ(Logged(L"set-event: action includes unsupported 'event-state' value 'Pulse'", log::level::error), 1);
  EXPECT_EQ(Logged(L"set-event: global event 'Global\\plx-test-event' has been successully set", log::level::info), 2);
  EXPECT_TRUE(LoggedStartingWith(L"set-event: action was", log::level::notice).empty()) << "time-out 0: no wait";
  // Under Immediately a failure is only returned.
  Context().mPostUpdateList.clear();
  EXPECT_EQ(Run("<set-event><event-name>Global\\none</event-name><event-state>Signaled</event-state>"
                "<action-start-type>Immediately</action-start-type></set-event>"),
            2);
  EXPECT_EQ(Logged(L"set-event: global event 'Global\\none' cannot be opened with code 2", log::level::error), 1);
  EXPECT_TRUE(Context().mPostUpdateList.empty());
  CloseHandle(named);

  HANDLE shared = root::CreateSharedEvent(nullptr, 0x40010, TRUE, root::kSharedEventManualReset, EVENT_ALL_ACCESS);
  ASSERT_TRUE(shared);
  EXPECT_EQ(Run("<set-event><event-id>0x40010</event-id><event-state>Signaled</event-state><timeout>0</timeout>"
                "</set-event>"),
            0);
  EXPECT_EQ(WaitForSingleObject(shared, 0), WAIT_OBJECT_0);
  EXPECT_EQ(Logged(L"set-event: secure event 262160 has been successully set", log::level::info), 1);
  CloseHandle(shared);
}

TEST_F(ProcessActions, SetEventSeesAListenerReactToThePulse) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"Global\\plx-pulse");
  // The listener takes the pulse back; the action sees it once the event is no longer signalled.
  std::thread listener([event] {
    WaitForSingleObject(event, INFINITE);
    ResetEvent(event);
  });
  EXPECT_EQ(Run("<set-event><event-name>Global\\plx-pulse</event-name><event-state>Signaled</event-state>"
                "<timeout>600</timeout></set-event>"),
            0);
  listener.join();
  EXPECT_FALSE(LoggedStartingWith(L"set-event: action was successfully waiting for global event 'Global\\plx-pulse' "
                                  L"pulse for ",
                                  log::level::notice)
                   .empty());
  CloseHandle(event);
}

class ProcessActionsFast : public ProcessActions {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

TEST_F(ProcessActionsFast, SetEventWithoutAListenerPollsForTheWholeTimeOut) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"Global\\plx-unheard");
  EXPECT_EQ(Run("<set-event><event-name>Global\\plx-unheard</event-name><event-state>Signaled</event-state>"
                "<timeout>3</timeout></set-event>"),
            0);
  const std::wstring prefix =
      L"set-event: action was not successful in waiting for global event 'Global\\plx-unheard' pulse for ";
  const std::wstring line = LoggedStartingWith(prefix, log::level::warning);
  ASSERT_FALSE(line.empty());
  // 30 polls 100 ms apart.
  EXPECT_GE(std::stoul(line.substr(prefix.size())), 3000u) << strings::to_narrow_utf8(line);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST_F(ProcessActions, DeviceIoControlSendsTheCodeAndReportsARefusal) {
  auto device = std::make_shared<platform::scripted_device>();
  device->answer(0x222000, {});
  device->answer(0x222004, {}, ERROR_ACCESS_DENIED);
  platform::register_device(L"plxTest", device);
  EXPECT_EQ(Run("<device-io-control><device-path>\\\\.\\plxTest</device-path><control-code>0x222000</control-code>"
                "<dword-parameter>0</dword-parameter></device-io-control>"),
            0);
  EXPECT_EQ(Run("<device-io-control><device-path>\\\\.\\plxTest</device-path><control-code>2236416</control-code>"
                "</device-io-control>"),
            0);
  EXPECT_EQ(Run("<device-io-control><device-path>\\\\.\\plxTest</device-path><control-code>0x222004</control-code>"
                "</device-io-control>"),
            5);
  const auto calls = device->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].code, 0x222000u);
  EXPECT_EQ(calls[0].input, (std::vector<BYTE>{0, 0, 0, 0})) << "a zero parameter is still 4 bytes";
  EXPECT_TRUE(calls[1].input.empty());
  EXPECT_EQ(calls[2].code, 0x222004u);
  EXPECT_EQ(Logged(L"device-io-control: on device '\\\\.\\plxTest' with control code 00222000 and dword parameter "
                   L"00000000 returned 00000001.",
                   log::level::info),
            1);
  EXPECT_EQ(Run("<device-io-control><device-path>\\\\.\\none</device-path><control-code>1</control-code>"
                "</device-io-control>"),
            2);
  platform::unregister_device(L"plxTest");
}

TEST_F(ProcessActions, TheTrustRequestGoesToTheDriverBridgeAndNeverOpensTheDevice) {
  auto device = std::make_shared<platform::scripted_device>();
  platform::register_device(L"plxSP", device);
  driver_bridge::Bridge() = {};
  const std::string action = "<device-io-control><device-path>\\\\.\\plxSP</device-path><control-code>0xB2D60010"
                             "</control-code><trust-parameter>true</trust-parameter></device-io-control>";
  EXPECT_EQ(Run(action), 0);
  ASSERT_EQ(driver_bridge::Bridge().requests.size(), 1u);
  EXPECT_EQ(driver_bridge::Bridge().requests[0], std::make_pair(GetCurrentProcessId(), true));
  EXPECT_EQ(Logged(L"Set process trust via driver bridge (Device: '\\\\.\\plxSP' - Code 0xB2D60010/3000369168 - "
                   L"Trust true) returned 00001234",
                   log::level::info),
            1);
  driver_bridge::Bridge().loaded = false;
  EXPECT_EQ(Run(action), 0);
  EXPECT_EQ(driver_bridge::Bridge().requests.size(), 1u);
  EXPECT_EQ(Logged(L"Set process trust via driver bridge skipped - SelfProtection driver is not loaded.",
                   log::level::info),
            1);
  EXPECT_EQ(device->opens(), 0);
  platform::unregister_device(L"plxSP");
}

}  // namespace
}  // namespace plx::repository
