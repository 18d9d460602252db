#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <json/reader.h>

#include <gtest/gtest.h>

#include "platform/objects/detail/kernel_region.h"
#include "platform/objects/handles.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using plx::platform::current_machine;
using plx::platform::machine_profile;

class Machine : public plx::testing::machine_test {};

TEST_F(Machine, NewMachineHasDrivesKnownFoldersAndDefaultProfile) {
  for (const char* dir : {"Windows/System32", "Windows/SysWOW64", "Windows/Temp", "Program Files",
                          "Program Files (x86)", "ProgramData", "Users/User/AppData/Local/Temp",
                          "Users/User/AppData/Roaming", "Users/Public"}) {
    EXPECT_TRUE(fs::is_directory(machine().host_c(dir))) << dir;
  }
  const auto& p = current_machine().profile();
  EXPECT_EQ(p.major_version, 10u);
  EXPECT_EQ(p.build_number, 19045u);
  EXPECT_EQ(p.architecture, L"x64");
  EXPECT_TRUE(p.user_is_admin);
  EXPECT_TRUE(p.elevated);
  EXPECT_FALSE(p.is_wow64());

  std::ifstream in(machine().root() / "machine.json");
  Json::Value doc;
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, nullptr));
  EXPECT_EQ(doc["windows"]["build"].asUInt(), 19045u);
  EXPECT_EQ(doc["user"]["sid"].asString(), "S-1-5-21-3623811015-3361044348-30300820-1001");
}

TEST(MachineProfile, ReadsWhatTestsWriteAndKeepsDefaultsForTheRest) {
  Json::Value doc;
  doc["architecture"] = "x64";
  doc["process_architecture"] = "x86";
  doc["user"]["is_admin"] = false;
  doc["windows"]["build"] = 7601;
  doc["time_scale"] = 500;
  doc["drives"] = "cd";
  doc["processors"] = 3;
  const machine_profile p = machine_profile::from_json(doc);
  EXPECT_TRUE(p.is_wow64());
  EXPECT_FALSE(p.user_is_admin);
  EXPECT_FALSE(p.elevated);  // only an administrator can be elevated
  EXPECT_EQ(p.build_number, 7601u);
  EXPECT_EQ(p.major_version, 10u);
  EXPECT_DOUBLE_EQ(p.time_scale, 500.0);
  EXPECT_EQ(p.drives, (std::vector<wchar_t>{L'C', L'D'}));
  EXPECT_EQ(p.processors, 3u);

  const machine_profile round = machine_profile::from_json(p.to_json());
  EXPECT_EQ(round.process_architecture, L"x86");
  EXPECT_EQ(round.build_number, 7601u);
  EXPECT_EQ(round.drives, p.drives);

  Json::Value bad;
  bad["time_scale"] = -3;
  bad["windows"]["build"] = "not a number";
  const machine_profile fallback = machine_profile::from_json(bad);
  EXPECT_DOUBLE_EQ(fallback.time_scale, 1.0);
  EXPECT_EQ(fallback.build_number, 19045u);
}

class FastMachine : public plx::testing::machine_test {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.time_scale = 1000;
    p.drives = {L'C', L'D'};
    p.processors = 3;
    return p;
  }
};

TEST_F(FastMachine, ClockRunsAtTheTimeScaleAndExtraDrivesExist) {
  EXPECT_TRUE(fs::is_directory(machine().root() / "drive_d"));
  const auto before = current_machine().uptime_ms();
  ::usleep(20000);  // 20 ms real = 20 s machine time
  EXPECT_GE(current_machine().uptime_ms() - before, 15000u);
  EXPECT_EQ(plx::platform::real_ns_for_machine_ms(28000), 28000000);
}

TEST_F(FastMachine, ProcessorCountComesFromTheProfileEverywhere) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwNumberOfProcessors, 3u);
  wchar_t text[8];
  ASSERT_EQ(GetEnvironmentVariableW(L"NUMBER_OF_PROCESSORS", text, 8), 1u);
  EXPECT_STREQ(text, L"3");
}

TEST_F(Machine, RestartStartsANewBoot) {
  const std::string first = current_machine().boot_id();
  plx::platform::start_new_boot();
  EXPECT_NE(current_machine().boot_id(), first);
  EXPECT_EQ(current_machine().root(), machine().root());
}

TEST_F(Machine, KernelLockSurvivesAProcessThatDiedHoldingIt) {
  auto k = plx::platform::detail::kernel();
  const pid_t child = ::fork();
  if (child == 0) {
    pthread_mutex_lock(&k->region().lock);
    ::_exit(0);  // dies holding the lock
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  {
    plx::platform::detail::kernel_lock lock(*k);  // recovers instead of hanging
    EXPECT_NE(plx::platform::detail::self_process(lock.region()), nullptr);
  }
  plx::platform::detail::kernel_lock again(*k);
  SUCCEED();
}

TEST_F(Machine, ProcessTableTellsLiveFromDeadAndReusedPids) {
  using namespace plx::platform::detail;
  EXPECT_TRUE(process_alive(self_pid(), self_start_ticks()));
  EXPECT_FALSE(process_alive(self_pid(), self_start_ticks() + 1));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(process_start_ticks(child), 0u);
}

TEST_F(Machine, InvalidHandlesFailWithTheWindowsCode) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1234))));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));  // pseudo handles close as a no-op
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(8)), &flags));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A process moved to another machine (as a test program that runs its cases in one process) keeps its threads
// and unnamed events: a thread started on the first machine stays waitable and can be woken through its event.
// What belongs to the first machine (a file, a named event) is dropped: its handle fails as invalid, and the
// new machine hands out none of the old values.
DWORD WINAPI wait_then_end(LPVOID event) { return WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 ? 7 : 1; }

TEST_F(Machine, AnotherMachineLeavesTheProcessItsThreadsAndUnnamedEvents) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, wait_then_end, go, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  HANDLE file = CreateFileW(L"C:\\first.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE named = CreateEventW(nullptr, TRUE, FALSE, L"first-machine-event");
  ASSERT_NE(named, nullptr);

  plx::testing::temp_machine other;
  ASSERT_EQ(current_machine().root(), other.root());
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << GetLastError();
  DWORD written = 0;
  SetLastError(0);
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(SetEvent(named));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE fresh[8];
  for (HANDLE& h : fresh) {
    h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(h, nullptr);
    for (HANDLE old : {go, thread, file, named}) EXPECT_NE(h, old);
  }
  const HANDLE waits[] = {fresh[0], thread};
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << GetLastError();
  ASSERT_TRUE(SetEvent(go)) << GetLastError();
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0 + 1))
      << GetLastError();
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  for (HANDLE h : fresh) EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(go));
}

}  // namespace
