// The crash guard with the suite's dumper service: a real service process on the machine's RPC attaches as
// debugger, receives the parameters, and the process leaves its crashes to it; uninstall detaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "engine/operations/ruvex/ruvex_launcher.h"
#include "guard/crashguard/dumps/dumper_service.h"
#include "guard/crashguard/hooks/global_exception_handler.h"
#include "guard/crashguard/global_module_holder.h"
#include "guard/crashguard/tests/holder_test.h"
#include "guard/crashguard/tests/logged_lines.h"
#include "platform/processes/debuggers.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::crashguard {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kAttachFlags = CrashGuardInstallFlags::UnhandledFilter | CrashGuardInstallFlags::AttachDumper;

std::atomic<int> g_detach_signals{0};
LONG NTAPI CountDetachSignals(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode == kDetachDebuggerCode) ++g_detach_signals;
  return EXCEPTION_CONTINUE_SEARCH;
}

class DumperService : public HolderTest<testing::machine_test> {
 protected:
  void SetUp() override {
    HolderTest::SetUp();
    module().SetFullDumpFraction(0);
    testing::install_peer(machine().host_c("Test/dumper_service.exe"), "dumper_service");
  }
  void TearDown() override {
    StopService();
    HolderTest::TearDown();
  }
  void StopService() {
    if (!service_.hProcess) return;
    TerminateProcess(service_.hProcess, 0);
    WaitForSingleObject(service_.hProcess, INFINITE);
    CloseHandle(service_.hThread);
    CloseHandle(service_.hProcess);
    service_ = {};
  }
  // Starts the service answering AttachDebugger with `status`; returns once it listens.
  void StartService(long status) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"plx-test-dumper-ready");
    std::wstring line = L"C:\\Test\\dumper_service.exe " + std::to_wstring(status) + L" \"" +
                        machine().host_c("service.calls").wstring() + L"\" plx-test-dumper-ready";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &service_));
    HANDLE both[2] = {ready, service_.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    CloseHandle(ready);
    ASSERT_EQ(woke, WAIT_OBJECT_0) << "the service ended before it listened";
  }
  // The calls the service received, one line each.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    std::ifstream in(machine().host_c("service.calls"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static std::string Version() {
    try {
      return platform::to_utf8(mervik::GetProgramVersionText());
    } catch (const std::exception&) {
      return "";
    }
  }
  std::string Expected(const char* call, const char* folder, const char* full) const {
    return std::string(call) + "\t" + folder + "\t" + Version() +
           "\t0\t1\t1\t" + full + "\t" + std::to_string(GetCurrentProcessId());
  }
  std::vector<fs::path> Dumps() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(machine().host_c("Dumps"))) out.push_back(e.path());
    return out;
  }
  PROCESS_INFORMATION service_{};
};

TEST_F(DumperService, AnAttachingServiceGetsTheCrashTheParametersAndTheDetach) {
  auto* entry = static_cast<unsigned char*>(LocateEntry(L"kernel32.dll", "IsDebuggerPresent"));
  ASSERT_NE(entry, nullptr);
  unsigned char before[3];
  std::memcpy(before, entry, sizeof before);
  StartService(0);

  ASSERT_EQ(module().Install(L"C:\\Dumps", kAttachFlags, 3), 0u);
  EXPECT_EQ(Logged("CrashGuard attached a debugger to dump the process"), 1);
  EXPECT_TRUE(module().handler().debugger_attached());
  EXPECT_TRUE(DebuggerPresent());
  EXPECT_FALSE(IsDebuggerPresent()) << "the process behaves as without the service";
  EXPECT_EQ(Calls(), std::vector<std::string>{Expected("attach", "C:\\Dumps", "0")});

  module().SetDumpFolder(L"C:\\Other");
  EXPECT_EQ(module().SetFullDumpFraction(1), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{Expected("attach", "C:\\Dumps", "0"),
                                               Expected("update", "C:\\Other", "0"),
                                               Expected("update", "C:\\Other", "1")}));
  module().SetDumpFolder(L"C:\\Dumps");

  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  CONTEXT context{};
  EXCEPTION_POINTERS crash{&record, &context};
  EXPECT_EQ(UnhandledExceptionFilter(&crash), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_EQ(Logged("Letting the attached debugger handle the crash."), 1);
  EXPECT_TRUE(Dumps().empty());

  g_detach_signals = 0;
  PVOID counter = AddVectoredExceptionHandler(1, &CountDetachSignals);
  EXPECT_TRUE(module().Uninstall());
  RemoveVectoredExceptionHandler(counter);
  EXPECT_EQ(g_detach_signals.load(), 1);
  EXPECT_FALSE(module().handler().debugger_attached());
  EXPECT_EQ(std::memcmp(entry, before, sizeof before), 0);
}

TEST_F(DumperService, OnlyZeroAnd183CountAsAttachedAndNoServiceIsNoError) {
  struct Row {
    const char* name;
    std::optional<long> status;
    DWORD install;
    bool attached;
  } rows[] = {
      {"status 183", 183, 0, true},
      {"status 5", 5, 1, false},
      {"no service", std::nullopt, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.status) StartService(*row.status);
    EXPECT_EQ(module().Install(L"C:\\Dumps", kAttachFlags, 3), row.install);
    EXPECT_EQ(module().handler().debugger_attached(), row.attached);
    EXPECT_EQ(module().handler().DebuggerHandlesCrashes(), row.attached);
    EXPECT_EQ(Calls().size(), row.status ? 1u : 0u);
    EXPECT_EQ(Logged("Failed to create debugger binding"), 0);
    EXPECT_TRUE(module().Uninstall());
    StopService();
    fs::remove(machine().host_c("service.calls"));
    log::testing::calls().clear();
  }
}

}  // namespace
}  // namespace plx::crashguard
