// Process detach: ExitProcess and the return from the program's main run the main program's detach routine,
// then each loaded library's, before any static of a module is destroyed; an unloaded library's routine is
// never called. Returning from main runs the program's own exit before the process counts as ending (as the
// C library's exit does), so that its exit actions can still wait for the program's threads.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/modules/tests/modules/installed_module.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace {

using lines = std::vector<std::string>;

class ProcessDetach : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/detach_order.exe"), "detach_order");
    plx::testing::install_file(machine(), PLX_TEST_DETACH_MODULE, "Program Files\\Test\\detach.dll");
  }

  lines run(const std::wstring& mode) {
    const plx::testing::program_output out = plx::testing::run_program(
        L"\"C:\\Program Files\\Test\\detach_order.exe\" \"C:\\Program Files\\Test\\detach.dll\" " + mode);
    EXPECT_TRUE(out.started);
    EXPECT_EQ(out.exit_code, 0u) << out.text;
    lines result;
    std::istringstream in(out.text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

TEST_F(ProcessDetach, TheMainProgramThenTheLibrariesDetachBeforeTheirStaticsGo) {
  EXPECT_EQ(run(L"exit"), (lines{"main:end", "main:detach shutting down", "lib:detach", "lib:static"}));
  EXPECT_EQ(run(L"return"), (lines{"main:end", "main:detach", "lib:detach", "lib:static"}));
}

TEST_F(ProcessDetach, AnUnloadedLibraryIsNotDetachedAgain) {
  EXPECT_EQ(run(L"free"), (lines{"main:end", "lib:static", "main:freed", "main:detach"}));
}

}  // namespace
