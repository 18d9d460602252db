// The process watcher with the machine's real measurements, in the crash peer on a fast machine clock (a
// watcher round every 30 ms of real time) whose processors are idle half the time: a thread stopped in a
// tracked wait is dumped as a deadlock, not while the thread it awaits runs; a window whose thread stops
// taking messages is dumped as a GUI hang; inside the product service its child and the service executables
// are dumped with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/minidump_reader.h"
#include "tests/support/program_standin.h"

namespace plx::crashguard {
namespace {

namespace fs = std::filesystem;

class WatcherOnPeer : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = machine_test::profile();
    p.time_scale = 1000;
    p.document["system_idle_share"] = 0.5;
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Test/crash_peer.exe"), "crash_peer");
    plx::testing::install_peer(machine().host_c("Test/crash_peer_service.exe"), "crash_peer_service");
    CreateDirectoryW(L"C:\\Dumps", nullptr);
  }
  void TearDown() override {
    // The peers' children first: nothing the test started outlives it.
    std::set<DWORD> parents;
    for (const PROCESS_INFORMATION& p : started_) parents.insert(p.dwProcessId);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (!parents.count(entry.th32ParentProcessID)) continue;
      if (HANDLE child = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
        TerminateProcess(child, 1);
        WaitForSingleObject(child, INFINITE);
        CloseHandle(child);
      }
    }
    CloseHandle(snapshot);
    for (const PROCESS_INFORMATION& p : started_) {
      TerminateProcess(p.hProcess, 1);
      WaitForSingleObject(p.hProcess, INFINITE);
      CloseHandle(p.hProcess);
      CloseHandle(p.hThread);
    }
    machine_test::TearDown();
  }
  DWORD Start(const std::wstring& line_text) {
    std::wstring line = line_text;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    started_.push_back(pi);
    return pi.dwProcessId;
  }
  // The dumps the peer's callback counted, waited for (each is written in full before the callback runs).
  bool WaitForDumps(std::size_t count) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
      if (Marked() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::size_t Marked() const {
    std::ifstream in(machine().host_c("Dumps/marker.txt"));
    const std::string text(std::istreambuf_iterator<char>(in), {});
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  std::vector<fs::path> Dumps() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(machine().host_c("Dumps"))) {
      if (e.path().extension() == ".mdmp") out.push_back(e.path());
    }
    return out;
  }
  static bool HasCause(const fs::path& dump, const std::u16string& cause) {
    return plx::testing::minidump_reader(dump).comment().value_or(u"").find(cause) != std::u16string::npos;
  }
  std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(WatcherOnPeer, AThreadStoppedInATrackedWaitIsADeadlockButNotWhileTheThreadItAwaitsRuns) {
  Start(L"C:\\Test\\crash_peer.exe C:\\Dumps 3FF 3 awaitbusy");
  Sleep(40 * 30000);  // forty rounds of the machine's clock
  EXPECT_EQ(Marked(), 0u) << "the awaited thread makes progress";

  Start(L"C:\\Test\\crash_peer.exe C:\\Dumps 3FF 3 deadlock");
  ASSERT_TRUE(WaitForDumps(1));
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(HasCause(dumps[0], u"Cause: Process watcher, deadlock suspected"));
  const auto e = plx::testing::minidump_reader(dumps[0]).exception_stream();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 0xE06D7775u);
  ASSERT_EQ(e->parameters.size(), 4u);
  EXPECT_EQ(e->parameters[2], 0u) << "the machine never slept";
}

TEST_F(WatcherOnPeer, AWindowWhoseThreadStopsTakingMessagesIsDumpedAsAGuiHang) {
  Start(L"C:\\Test\\crash_peer.exe C:\\Dumps 3FF 3 hang");
  ASSERT_TRUE(WaitForDumps(1));
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(HasCause(dumps[0], u"Cause: Process watcher, suspected GUI thread hang"));
}

TEST_F(WatcherOnPeer, InsideTheProductServiceItsChildAndTheServiceExecutablesAreDumpedWithItOutsideNone) {
  for (const wchar_t* name : {L"plxToolsSvc.exe", L"plxEngSrv.exe", L"other.exe", L"child.exe"}) {
    plx::testing::install_program_standin(std::wstring(L"C:\\Test\\") + name);
    plx::testing::plan_program_standin(name, {plx::testing::standin::hang});
  }
  const DWORD tools = Start(L"C:\\Test\\plxToolsSvc.exe");
  const DWORD engine_server = Start(L"C:\\Test\\plxEngSrv.exe");
  Start(L"C:\\Test\\other.exe");
  const DWORD service = Start(L"C:\\Test\\crash_peer_service.exe C:\\Dumps 3FF 3 deadlock C:\\Test\\child.exe");
  ASSERT_TRUE(WaitForDumps(4));
  std::set<DWORD> own, connected;
  for (const auto& dump : Dumps()) {
    const DWORD pid = plx::testing::minidump_reader(dump).process_id();
    if (HasCause(dump, u"Cause: Process watcher, connected to previous dump")) {
      connected.insert(pid);
    } else if (HasCause(dump, u"Cause: Process watcher, deadlock suspected")) {
      own.insert(pid);
    }
  }
  EXPECT_EQ(own, (std::set<DWORD>{service}));
  ASSERT_EQ(connected.size(), 3u) << "the child, the tools service and the engine server";
  EXPECT_EQ(connected.count(tools), 1u);
  EXPECT_EQ(connected.count(engine_server), 1u);
  EXPECT_EQ(connected.count(service), 0u);

  // Outside the service the same dump stands alone.
  for (const auto& dump : Dumps()) fs::remove(dump);
  fs::remove(machine().host_c("Dumps/marker.txt"));
  Start(L"C:\\Test\\crash_peer.exe C:\\Dumps 3FF 3 deadlock C:\\Test\\child.exe");
  ASSERT_TRUE(WaitForDumps(1));
  Sleep(10 * 30000);  // ten more rounds
  EXPECT_EQ(Dumps().size(), 1u);
}

}  // namespace
}  // namespace plx::crashguard
