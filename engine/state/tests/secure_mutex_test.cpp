#include "engine/state/secure_mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <thread>

#include "base/root/objects/shared_objects.h"
#include "base/root/objects/tests/handler_device.h"
#include "platform/services/devices/devices.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/sync_objects.h"

namespace plx::mervik {
namespace {

constexpr wchar_t kHolding[] = L"Global\\MutexPeerHolding";
constexpr wchar_t kRelease[] = L"Global\\MutexPeerRelease";

// The exit code of a peer that tries the guard once without waiting: 0 won, 1 kept out.
int TryInPeer() {
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("mutex_peer", {"try"}));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An engine peer (no self-protection driver in its process) that holds the guard until released.
class holding_peer {
 public:
  holding_peer()
      : holding_(CreateEventW(nullptr, TRUE, FALSE, kHolding)), release_(CreateEventW(nullptr, TRUE, FALSE, kRelease)) {
    pid_ = plx::testing::start_host_peer("mutex_peer", {"hold", "Global\\MutexPeerHolding", "Global\\MutexPeerRelease"});
  }
  ~holding_peer() {
    if (pid_ > 0) Finish();
    CloseHandle(holding_);
    CloseHandle(release_);
  }
  // Waits until the peer holds the guard; false when it ended first.
  bool WaitHolding() {
    HANDLE objects[] = {holding_};
    for (;;) {
      if (WaitForMultipleObjects(1, objects, FALSE, 50) == WAIT_OBJECT_0) return true;
      int status = 0;
      if (plx::testing::host_peer_ended(pid_, &status)) {
        pid_ = -1;
        return false;
      }
    }
  }
  // Lets the peer release and end; its exit code.
  int Finish() {
    SetEvent(release_);
    const int status = plx::testing::wait_host_peer(pid_);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  HANDLE holding_;
  HANDLE release_;
  pid_t pid_ = -1;
};

class SecureMutexTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    root::detail::reset_shared_objects();
  }
  void TearDown() override {
    platform::unregister_device(L"plxSP_Handler");
    root::detail::reset_shared_objects();
    machine_test::TearDown();
  }
  // From now on this process reaches the driver, which creates the secure mutex.
  void AddDriver() {
    platform::register_device(L"plxSP_Handler", std::make_shared<root::handler_device>());
    root::detail::reset_shared_objects();
  }
};

TEST_F(SecureMutexTest, TwoEnginesWithoutTheDriverExcludeEachOtherByTheFallbackName) {
  holding_peer holder;
  ASSERT_TRUE(holder.WaitHolding());
  EXPECT_EQ(TryInPeer(), 1);
  SecureMutex mine(kEngineMutexObjectId);
  EXPECT_FALSE(mine.HasSecureHandle());
  EXPECT_FALSE(mine.Take(0));
  EXPECT_FALSE(mine.OwnsFallback());
  EXPECT_EQ(holder.Finish(), 0);

  EXPECT_TRUE(mine.Take(0));
  EXPECT_TRUE(mine.OwnsFallback());
  EXPECT_TRUE(mine.Take(0));  // owned already: no second wait
  EXPECT_EQ(TryInPeer(), 1);
  mine.Release();
  EXPECT_FALSE(mine.OwnsFallback());
  EXPECT_EQ(TryInPeer(), 0);
}

TEST_F(SecureMutexTest, ARunHoldingTheFallbackKeepsOutARunThatReachesTheDriver) {
  holding_peer holder;
  ASSERT_TRUE(holder.WaitHolding());
  AddDriver();
  SecureMutex mine(kEngineMutexObjectId);
  ASSERT_TRUE(mine.HasSecureHandle());
  EXPECT_FALSE(mine.Take(0));
  EXPECT_FALSE(mine.OwnsSecure());
  EXPECT_FALSE(mine.OwnsFallback());
  EXPECT_EQ(holder.Finish(), 0);

  EXPECT_TRUE(mine.Take(0));
  EXPECT_TRUE(mine.OwnsSecure());
  EXPECT_TRUE(mine.OwnsFallback());
  EXPECT_EQ(TryInPeer(), 1);  // the peer, without the driver, meets the fallback
  mine.Release();
  EXPECT_FALSE(mine.OwnsSecure());
  EXPECT_FALSE(mine.OwnsFallback());
  EXPECT_EQ(TryInPeer(), 0);
}

TEST_F(SecureMutexTest, AnOwnerOfTheSecureMutexAloneKeepsOutAndTheFallbackIsLetGoAgain) {
  AddDriver();
  SecureMutex mine(kEngineMutexObjectId);
  ASSERT_TRUE(mine.HasSecureHandle());
  // Another thread owns the driver's mutex only, as a run that never took the fallback.
  plx::testing::event owned, done;
  bool taken = false;
  std::thread other([&] {
    HANDLE secure = OpenMutexW(SYNCHRONIZE, FALSE, L"driver_131161");
    taken = secure && WaitForSingleObject(secure, 0) == WAIT_OBJECT_0;
    owned.set();
    done.wait();
    if (taken) ReleaseMutex(secure);
    if (secure) CloseHandle(secure);
  });
  owned.wait();
  if (!taken) {
    done.set();
    other.join();
    FAIL() << "the driver's mutex of id 0x20059 was not taken";
  }
  EXPECT_FALSE(mine.Take(0));
  EXPECT_FALSE(mine.OwnsSecure());
  EXPECT_FALSE(mine.OwnsFallback());
  EXPECT_EQ(TryInPeer(), 0);  // the fallback was not kept
  done.set();
  other.join();
  EXPECT_TRUE(mine.Take(0));
  EXPECT_TRUE(mine.OwnsSecure());
}

TEST_F(SecureMutexTest, TheDriverReachedAfterConstructionIsUsedByTheNextTake) {
  SecureMutex mine(kEngineMutexObjectId);
  ASSERT_FALSE(mine.HasSecureHandle());
  ASSERT_TRUE(mine.Take(0));
  EXPECT_FALSE(mine.OwnsSecure());
  AddDriver();
  EXPECT_TRUE(mine.Take(0));
  EXPECT_TRUE(mine.HasSecureHandle());
  EXPECT_TRUE(mine.OwnsSecure());
  EXPECT_TRUE(mine.OwnsFallback());
}

TEST_F(SecureMutexTest, TheFallbackNameFollowsProductIdAndComputer) {
  const std::wstring name = FallbackMutexName(kEngineMutexObjectId);
  ASSERT_EQ(name.size(), std::wstring(L"Global\\PLX_").size() + 32);
  EXPECT_EQ(name.substr(0, 11), L"Global\\PLX_");
  EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", 11), std::wstring::npos);
  EXPECT_EQ(FallbackMutexName(kEngineMutexObjectId), name);
  EXPECT_NE(FallbackMutexName(kEngineMutexObjectId + 1), name);
}

struct ComputerCase {
  const wchar_t* first;
  const wchar_t* second;
  bool same;
};

// The name on a machine called `computer`.
std::wstring NameOn(const wchar_t* computer) {
  platform::machine_profile profile;
  profile.computer_name = computer;
  const plx::testing::temp_machine machine(profile);
  return FallbackMutexName(kEngineMutexObjectId);
}

TEST(SecureMutexName, EveryCharacterOfTheComputerNameCounts) {
  const ComputerCase cases[] = {
      {L"DORAD-PC", L"DORAD-PC", true},
      {L"DORAD-PC", L"DORAD-PD", false},
      // 15 characters fill the buffer but its last one: the last character still counts.
      {L"ABCDEFGHIJKLMNO", L"ABCDEFGHIJKLMNP", false},
      {L"ABCDEFGHIJKLMNO", L"ABCDEFGHIJKLMN", false},
  };
  for (const ComputerCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.first) + L" / " + c.second));
    EXPECT_EQ(NameOn(c.first) == NameOn(c.second), c.same);
  }
}

}  // namespace
}  // namespace plx::mervik
