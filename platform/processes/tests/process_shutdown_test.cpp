// The shutdown parameters of a process: 0x280 without flags at the start, kept per process in the machine's
// process table, and refused outside the levels and flags Windows knows.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/processes/tests/process_test_support.h"
#include "tests/support/machine_fixture.h"

namespace {

class ShutdownParameters : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Test/level.exe"), "shutdown_level");
  }

  // The exit code of the peer: the level it read back, its flags in the high half.
  static DWORD PeerLevel(const std::wstring& arguments) {
    return plx::testing::run_to_exit(L"\"C:\\Test\\level.exe\"" + arguments);
  }

  static std::pair<DWORD, DWORD> Own() {
    DWORD level = 0xDEAD;
    DWORD flags = 0xDEAD;
    EXPECT_TRUE(GetProcessShutdownParameters(&level, &flags)) << GetLastError();
    return {level, flags};
  }
};

TEST_F(ShutdownParameters, EveryProcessStartsAt0x280AndKeepsItsOwnLevel) {
  EXPECT_EQ(Own(), std::make_pair(DWORD{0x280}, DWORD{0}));
  ASSERT_TRUE(SetProcessShutdownParameters(0x100, 0));
  EXPECT_EQ(Own(), std::make_pair(DWORD{0x100}, DWORD{0}));
  // A process started now has the start level, not its creator's.
  EXPECT_EQ(PeerLevel(L""), 0x280u);
  // Another process's own setting stays its own.
  EXPECT_EQ(PeerLevel(L" 3FF"), 0x3FFu);
  EXPECT_EQ(Own(), std::make_pair(DWORD{0x100}, DWORD{0}));
  ASSERT_TRUE(SetProcessShutdownParameters(0x4FF, SHUTDOWN_NORETRY));
  EXPECT_EQ(Own(), std::make_pair(DWORD{0x4FF}, DWORD{SHUTDOWN_NORETRY}));
}

TEST_F(ShutdownParameters, UnknownLevelsAndFlagsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(SetProcessShutdownParameters(0x180, 0));
  const struct {
    DWORD level;
    DWORD flags;
  } refused[] = {{0x500, 0}, {0xFFFFFFFF, 0}, {0x100, 2}, {0x100, 0x80000000}};
  for (const auto& c : refused) {
    SetLastError(0);
    EXPECT_FALSE(SetProcessShutdownParameters(c.level, c.flags)) << std::hex << c.level << " " << c.flags;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(Own(), std::make_pair(DWORD{0x180}, DWORD{0}));
  DWORD level = 0;
  SetLastError(0);
  EXPECT_FALSE(GetProcessShutdownParameters(&level, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
