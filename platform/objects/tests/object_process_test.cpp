// Kernel objects shared between processes of one machine: a peer program holds or signals them.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

// Runs a peer program as a second process of the same machine and checks what this process sees of
// the objects they share by name. The fixture starts the peer with the test machine's root in a
// copy of this environment. Most tests then wait on a named event until the peer is ready, end it
// by a kill or a quit event, and reap it before they look at what it left behind: an abandoned
// mutex, a waiter slot or a name.
extern char** environ;

namespace {

class object_process_test : public plx::testing::machine_test {
 protected:
  // Starts the peer with the machine root in its environment; returns its pid.
  pid_t start_peer(const std::vector<std::string>& args) {
    // Kept in a local because argv holds a bare pointer into it until the spawn.
    const std::string program = plx::testing::peer_program("obj_peer").string();
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
      // Drops an inherited machine root, so the one added below is the sole entry and the peer
      // cannot pick up another machine.
      if (std::string(*e).rfind("DORAD_MACHINE_ROOT=", 0) != 0) env_strings.push_back(*e);
    }
    env_strings.push_back("DORAD_MACHINE_ROOT=" + machine().root().string());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The pointers are taken once env_strings has stopped growing; a later push_back could move
    // the strings and leave them dangling.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }

  // Blocks until the process has ended and returns the raw wait status, to be read with WIFEXITED
  // and WEXITSTATUS.
  static int reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(object_process_test, MutexOfAKilledProcessIsAbandoned) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"peer-ready");
  const pid_t peer = start_peer({"hold-mutex", "Global\\held-by-peer", "peer-ready"});
  ASSERT_GT(peer, 0);
  ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
  HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\held-by-peer");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  // The waiter notices the death without being told.
  ::kill(peer, SIGKILL);
  // A kill may take effect after the call returns; reaping makes sure the peer is gone before the
  // wait begins.
  reap(peer);
  EXPECT_EQ(WaitForSingleObject(m, 60000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  // Abandonment is told once: after the release the mutex is an ordinary free one.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
  // The dead process's reference no longer keeps the name.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\held-by-peer"), nullptr);
  // This process closed its handle and the peer died without closing its own, so a leaked
  // reference of the peer would show here as a name that still opens.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseHandle(ready);
}

TEST_F(object_process_test, WaitOnAMutexHeldElsewhereWakesAtTheKill) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"peer-ready");
  const pid_t peer = start_peer({"hold-mutex", "contended", "peer-ready"});
  ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
  HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, L"contended");
  ASSERT_NE(m, nullptr);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The child sleeps 100 ms, time for the parent to enter its wait, and then kills the peer. It
  // leaves by _exit, so it runs neither exit handlers nor the rest of the test.
  pid_t killer = ::fork();
  if (killer == 0) {
    ::usleep(100 * 1000);
    ::kill(peer, SIGKILL);
    ::_exit(0);
  }
  const HANDLE both[] = {never, m};
  // The first event is never set, so the wait can end by the mutex alone. That one has index 1,
  // which is added to WAIT_ABANDONED_0.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_ABANDONED_0 + 1);
  reap(killer);
  reap(peer);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(never);
  CloseHandle(m);
  CloseHandle(ready);
}

TEST_F(object_process_test, AProcessKilledInAWaitLeavesNoWaiterSlotOnceSlotsRunOut) {
  namespace d = plx::platform::detail;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"peer-ready");
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, L"peer-quit");
  const pid_t peer = start_peer({"hold-event", "held", "peer-ready", "peer-quit"});
  ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
  while (d::threads_waiting_on(quit) == 0) Sleep(1);
  ::kill(peer, SIGKILL);
  reap(peer);
  // Every slot taken by this process: the claim that finds none free takes back the dead waiter's.
  const std::shared_ptr<d::kernel_mapping> m = d::kernel();
  // Remembers the slots taken here, so that they can be given back after the checks.
  std::vector<std::uint32_t> claimed;
  {
    // Claims and releases are made under the region's lock, in blocks of their own, so it is let
    // go before the waits that follow. The claiming loop ends at the first 0, the answer when no
    // slot is left.
    d::kernel_lock lock(*m);
    while (const std::uint32_t w = d::claim_waiter(lock.region())) claimed.push_back(w);
  }
  EXPECT_EQ(d::threads_waiting_on(quit), 0u) << "the dead waiter is still on the event's list";
  // With no slot left a wait that has to sleep fails; one that need not sleep still succeeds.
  HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(unset, 10), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  // The event is set before the wait, so the wait is met at once and needs no slot.
  ASSERT_TRUE(SetEvent(quit));
  EXPECT_EQ(WaitForSingleObject(quit, 10), WAIT_OBJECT_0);
  {
    d::kernel_lock lock(*m);
    for (const std::uint32_t w : claimed) d::release_waiter(lock.region(), w);
  }
  ASSERT_TRUE(ResetEvent(quit));
  // A timeout instead of a failure shows that the wait found a slot to sleep with.
  EXPECT_EQ(WaitForSingleObject(unset, 10), WAIT_TIMEOUT) << "the slots are free again";
  CloseHandle(unset);
  CloseHandle(ready);
  CloseHandle(quit);
}

TEST_F(object_process_test, EventSetByAnotherProcessWakesThisOne) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, L"Global\\wake-me");
  const pid_t peer = start_peer({"set-event", "Global\\wake-me"});
  // The order of set and wait does not matter: an auto-reset event stays set until a wait takes
  // it.
  EXPECT_EQ(WaitForSingleObject(e, 60000), WAIT_OBJECT_0);
  const int status = reap(peer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  CloseHandle(e);
}

TEST_F(object_process_test, NameLivesUntilTheLastProcessClosesIt) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"peer-ready");
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, L"peer-quit");
  const pid_t peer = start_peer({"hold-event", "shared-name", "peer-ready", "peer-quit"});
  ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
  HANDLE mine = OpenEventW(SYNCHRONIZE, FALSE, L"shared-name");
  ASSERT_NE(mine, nullptr);
  // Gives up this process's handle while the peer still has its own, so the create below must find
  // the existing object.
  CloseHandle(mine);
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, L"shared-name");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the peer still holds it";
  CloseHandle(again);
  SetEvent(quit);
  // Once the peer is reaped no process holds the event, and the name must be gone.
  const int status = reap(peer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"shared-name"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseHandle(ready);
  CloseHandle(quit);
}

}  // namespace
