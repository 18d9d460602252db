// The family's machine-wide locks: derived names, taking without waiting, and two processes of the machine
// writing the installed-products registry under the lock, one of them killed while it holds it.
#include "products/lumic/global_mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::log::testing::calls_snapshot;
using plx::lumic::global_mutex;

bool logged(const std::wstring& text) {
  const auto calls = calls_snapshot();
  return std::any_of(calls.begin(), calls.end(),
                     [&](const auto& c) { return c.wide.find(text) != std::wstring::npos; });
}

TEST(GlobalMutexName, DependsOnTheComputerAndTheLogicalName) {
  const std::wstring name = global_mutex::derive_name(L"DORAD-PC", L"dorad-av");
  ASSERT_EQ(name.size(), 7u + 32u);
  EXPECT_EQ(name.substr(0, 7), L"Global\\");
  EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", 7), std::wstring::npos);
  EXPECT_EQ(name, global_mutex::derive_name(L"DORAD-PC", L"dorad-av"));
  EXPECT_NE(name, global_mutex::derive_name(L"OTHER-PC", L"dorad-av"));
  EXPECT_NE(name, global_mutex::derive_name(L"DORAD-PC", L"dorad-vpn"));
}

class GlobalMutex : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    std::filesystem::create_directories(machine().host_c("Setup"));
    plx::testing::install_peer(machine().host_c("Setup/lumic_writer.exe"), "lumic_writer");
  }

  static PROCESS_INFORMATION start(const std::wstring& arguments) {
    return plx::testing::start_program(L"C:\\Setup\\lumic_writer.exe " + arguments);
  }
  static DWORD finish(const PROCESS_INFORMATION& process) { return plx::testing::finish_program(process); }
};

TEST_F(GlobalMutex, TheMachineNameIsTheComputersAndTheObjectTakesWithoutWaiting) {
  global_mutex first(L"dorad-av");
  EXPECT_EQ(first.mutex_name(), global_mutex::derive_name(L"DORAD-PC", L"dorad-av"));
  EXPECT_TRUE(logged(L"Mutex was successfully created '" + first.mutex_name() + L"(dorad-av)'."));
  ASSERT_TRUE(first.try_lock());
  EXPECT_TRUE(first.try_lock());  // owned already: no second wait

  // Ownership is per thread: another thread's object finds it taken, until it is released.
  bool taken_meanwhile = true;
  std::thread([&] {
    global_mutex second(L"dorad-av");
    taken_meanwhile = second.try_lock();
  }).join();
  EXPECT_FALSE(taken_meanwhile);
  EXPECT_TRUE(logged(L"Attempt to take ownership of the fallback mutex timeouted"));
  first.unlock();
  bool taken_after = false;
  std::thread([&] {
    global_mutex second(L"dorad-av");
    taken_after = second.try_lock();
  }).join();
  EXPECT_TRUE(taken_after);
}

TEST_F(GlobalMutex, UnlockWithoutOwnershipDoesNothing) {
  global_mutex lock(L"dorad-av");
  const std::size_t before = calls_snapshot().size();
  lock.unlock();
  EXPECT_EQ(calls_snapshot().size(), before);
}

TEST_F(GlobalMutex, TwoProcessesWritingUnderTheLockLoseNoUpdate) {
  const std::wstring path = L"C:\\ProgramData\\Dorad Software\\Lumic\\dorad-av\\lumic.ini";
  constexpr int kEach = 40;
  const auto a = start(L"count \"" + path + L"\" dorad-av " + std::to_wstring(kEach));
  const auto b = start(L"count \"" + path + L"\" dorad-av " + std::to_wstring(kEach));
  EXPECT_EQ(finish(a), 0u);
  EXPECT_EQ(finish(b), 0u);
  EXPECT_EQ(plx::ini::read_int(path, L"dorad-av", L"counter", 0), 2 * kEach);
}

TEST_F(GlobalMutex, AHolderKilledWhileHoldingLeavesItAbandonedAndTheNextHolderGoesOn) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"lumic-holder-ready");
  const auto holder = start(L"hold dorad-suite lumic-holder-ready");
  ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
  // The waiter keeps its handle across the kill, so the mutex outlives its dead owner.
  global_mutex lock(L"dorad-suite");
  EXPECT_FALSE(lock.try_lock());
  ASSERT_TRUE(plx::testing::kill_hard(holder.hProcess));
  EXPECT_TRUE(lock.try_lock());
  EXPECT_TRUE(
      logged(L"The ownership of the fallback mutex has been successfully taken but previous owner did not "
             L"release it properly '" +
             lock.mutex_name() + L"(dorad-suite)'."));
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
  CloseHandle(ready);
}

}  // namespace
