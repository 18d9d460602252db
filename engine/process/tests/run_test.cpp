// Whole setup runs, each in a process of its own (the self-protection answer is kept per process): the real
// program with the engine beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/process/tests/program_run_fixture.h"
#include "engine/state/secure_mutex.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "products/identity/this_product.h"
#include "tests/support/peers/product_service_machine.h"

namespace plx::mervik {
namespace {

using testing::Count;
using testing::ReadHostFile;
using testing::Box;
using testing::SetupRun;

TEST_F(SetupRun, ARunThatMayNotActIsRefusedWithItsLinesAndBoxes) {
  const std::string kNoAdmin = "No administrator. Exiting ...";
  const std::string kNoTrust = "No process trust. Exiting ...";
  const std::string kRunning = "Setup is already running. Exiting ...";
  struct Case {
    const char* name;
    bool admin;
    const char* trust;
    bool lock_busy;
    const wchar_t* options;
    DWORD exit_code;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
    std::size_t boxes = 0;
  };
  const Case cases[] = {
      {"non-admin, trusted", false, "1", false, L"", 740, {kNoAdmin}, {kNoTrust}},
      {"non-admin, no driver", false, "none", false, L"", 740, {kNoAdmin}, {kNoTrust}},
      {"admin, untrusted", true, "0", false, L"", 5, {kNoTrust}, {kNoAdmin}},
      {"non-admin, untrusted", false, "0", false, L"", 5, {kNoAdmin, kNoTrust}, {}},
      {"lock busy", true, "1", true, L"", 0xA004, {kRunning}, {kNoTrust}},
      // The clear start gets the lock and goes on to the preparation, whose self-extracting start finds no
      // descriptions in its folder: the load's code and its box.
      {"clear start, untrusted, lock free", true, "0", false, L"/sfx:clear /silent", ERROR_INVALID_DATA, {},
       {kNoTrust, kRunning}, 1},
      // Detection takes the silent clear start without an installed product to the clear start with a GUI.
      {"clear start, untrusted, lock busy", true, "0", true, L"/sfx:clear /silent", 5, {kNoTrust}, {kRunning}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeMachine(c.admin, c.trust);
    SecureMutex lock(kEngineMutexObjectId);
    if (c.lock_busy) {
      ASSERT_TRUE(lock.Take(0));
    }
    EXPECT_EQ(RunProgram(c.options), c.exit_code);
    EXPECT_EQ(platform::recorded_message_boxes().size(), c.boxes);
    if (c.lock_busy) lock.Release();
    const std::string log = EngineLog();
    for (const std::string& line : c.lines) EXPECT_EQ(Count(log, line), 1u) << line << "\n" << log;
    for (const std::string& line : c.absent) EXPECT_EQ(Count(log, line), 0u) << line;
    machine_.reset();
  }
}

// The line of `text` in `log`, whole; empty when there is none.
std::string LineOf(const std::string& log, const std::string& text) {
  const std::size_t at = log.find(text);
  if (at == std::string::npos) return {};
  const std::size_t start = log.rfind('\n', at);
  return log.substr(start == std::string::npos ? 0 : start + 1, log.find('\n', at) - start);
}

TEST_F(SetupRun, TheProgramReportsABusyLockAsAnErrorOnlineAndAsAWarningOffline) {
  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected);
    MakeMachine(true, "1", connected);
    SecureMutex lock(kEngineMutexObjectId);
    ASSERT_TRUE(lock.Take(0));
    EXPECT_EQ(RunProgram(L""), 0xA004u);
    lock.Release();
    const std::string line = LineOf(ProgramLog(), "Error returned by Mervik, return code 40964");
    EXPECT_NE(line.find(connected ? "[error  ]" : "[warning]"), std::string::npos) << line;
    machine_.reset();
  }
}

TEST_F(SetupRun, AGuiStartShowsTheBoxesOfItsRefusal) {
  struct Case {
    const char* name;
    bool admin;
    const char* trust;
    bool lock_busy;
    std::vector<Box> boxes;
  };
  // The engine's strings 10078/10079, 10083/10084 and 10092/10093.
  const Box running{L"Setup is already running.",
                    L"Another setup is running on this computer. Please wait until it has finished and try again."};
  const Box admin{L"Administrator rights required",
                  L"You need administrator rights to run the setup. Please log on as an administrator and try again."};
  const Box trust{L"Setup is not trusted",
                  L"The setup could not verify that it may change this computer. Setup cannot continue."};
  const Case cases[] = {
      {"non-admin, trusted", false, "1", false, {admin}},
      {"admin, untrusted", true, "0", false, {trust}},
      {"non-admin, untrusted", false, "0", false, {admin, trust}},
      {"lock busy", true, "1", true, {running}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeMachine(c.admin, c.trust);
    SecureMutex lock(kEngineMutexObjectId);
    if (c.lock_busy) {
      ASSERT_TRUE(lock.Take(0));
    }
    RunProgram(L"/control_panel");
    if (c.lock_busy) lock.Release();
    const auto boxes = platform::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].type, 16u);
      EXPECT_EQ(boxes[i].caption, c.boxes[i].caption);
      EXPECT_EQ(boxes[i].text, c.boxes[i].text);
    }
    machine_.reset();
  }
}

TEST_F(SetupRun, ARefusalForASessionIsReportedToTheProductsService) {
  // An administrator (who may install the service) whose run is not trusted.
  MakeMachine(true, "0");
  plx::testing::product_service service;
  service.install(branding::GetThisLegacyVavovoravName());
  service.install_libraries("Program Files/Dorad Software/Dorad");
  service.start();
  EXPECT_EQ(RunProgram(L"/session_id:7"), 5u);
  // The task at stage 1 of 1, then its final status with the components table.
  const std::vector<std::string> statuses = service.lines("status");
  ASSERT_EQ(statuses.size(), 2u) << EngineLog();
  EXPECT_EQ(statuses[0], "1\t7\t1\t1\t0\t0\t0\t0\t");
  EXPECT_EQ(statuses[1].rfind("1\t7\t1\t1\t0\t100\t100\t1\t", 0), 0u) << statuses[1];
  EXPECT_TRUE(service.lines("library").empty()) << "the task's level binds no client library";
  EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

TEST_F(SetupRun, ARunHoldingTheLockEndsAfterDetectionAndLetsItGo) {
  MakeMachine(true, "1");
  EXPECT_EQ(RunProgram(L"/instop:update_program"), 0xA003u);
  const std::string log = EngineLog();
  EXPECT_EQ(Count(log, "AV is not installed and mervik was called with forbidden commandline!"), 1u);
  // Both modules' versions, as the engine logs them from inside the program.
  EXPECT_EQ(Count(log, "Running module version: mervik.exe - '"), 1u) << log;
  SecureMutex lock(kEngineMutexObjectId);
  EXPECT_TRUE(lock.Take(0));
  lock.Release();
}

TEST_F(SetupRun, AnOperationItCannotNameIsLoggedWithItsValue) {
  const struct {
    const wchar_t* options;
    const char* line;
  } cases[] = {
      {L"/instop:Repair", "Unknown operation 'Repair' in /instop (operations match exactly, case included)"},
      {L"/instop:reinstall", "Unknown operation 'reinstall' in /instop"},
      {L"/instop", "The option /instop names no operation; the run has none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    MakeMachine(true, "1");
    EXPECT_EQ(RunProgram(c.options), 0xA003u);
    const std::string log = EngineLog();
    EXPECT_EQ(Count(log, c.line), 1u) << log;
    machine_.reset();
  }
}

}  // namespace
}  // namespace plx::mervik
