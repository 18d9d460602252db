// Whole setup runs, each in a process of its own (the self-protection answer is kept per process).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/state/secure_mutex.h"
#include "platform/machine.h"
#include "platform/message_boxes.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::mervik {
namespace {

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Box {
  std::wstring caption;
  std::wstring text;
};

class SetupRun : public ::testing::Test {
 protected:
  // A fresh machine with the user's rights of `admin`, the run peer installed.
  void MakeMachine(bool admin) {
    platform::machine_profile profile;
    profile.user_is_admin = admin;
    profile.elevated = admin;
    machine_ = std::make_unique<plx::testing::temp_machine>(profile);
    plx::testing::install_peer(machine_->host_c("Program Files/Dorad/run_peer.exe"), "run_peer");
  }
  // One run with the device answering `trust` ("none": no device); its exit code.
  DWORD RunEngine(const std::wstring& trust, const std::wstring& options) {
    const auto output = plx::testing::run_program(L"\"C:\\Program Files\\Dorad\\run_peer.exe\" " + trust +
                                                  L" C:\\run.log " + options);
    EXPECT_TRUE(output.started);
    return output.exit_code;
  }
  std::string Log() const { return ReadHostFile(machine_->host_c("run.log")); }
  void TearDown() override { machine_.reset(); }

  std::unique_ptr<plx::testing::temp_machine> machine_;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(SetupRun, ARunThatMayNotActIsRefusedWithItsLinesAndBoxes) {
  const std::string kNoAdmin = "No administrator. Exiting ...";
  const std::string kNoTrust = "No process trust. Exiting ...";
  const std::string kRunning = "Setup is already running. Exiting ...";
  struct Case {
    const char* name;
    bool admin;
    const wchar_t* trust;
    bool lock_busy;
    const wchar_t* options;
    DWORD exit_code;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"non-admin, trusted", false, L"1", false, L"", 740, {kNoAdmin}, {kNoTrust}},
      {"non-admin, no driver", false, L"none", false, L"", 740, {kNoAdmin}, {kNoTrust}},
      {"admin, untrusted", true, L"0", false, L"", 5, {kNoTrust}, {kNoAdmin}},
      {"non-admin, untrusted", false, L"0", false, L"", 5, {kNoAdmin, kNoTrust}, {}},
      {"lock busy", true, L"1", true, L"", 0xA004, {kRunning}, {kNoTrust}},
      {"clear start, untrusted, lock free", true, L"0", false, L"/sfx:clear /silent", 0xA003,
       {"Setup operations are not available yet."}, {kNoTrust}},
      {"clear start, untrusted, lock busy", true, L"0", true, L"/sfx:clear /silent", 5, {kNoTrust}, {kRunning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeMachine(c.admin);
    SecureMutex lock(kEngineMutexObjectId);
    if (c.lock_busy) ASSERT_TRUE(lock.Take(0));
    EXPECT_EQ(RunEngine(c.trust, c.options), c.exit_code);
    if (c.lock_busy) lock.Release();
    const std::string log = Log();
    for (const std::string& line : c.lines) EXPECT_EQ(Count(log, line), 1u) << line << "\n" << log;
    for (const std::string& line : c.absent) EXPECT_EQ(Count(log, line), 0u) << line;
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
    machine_.reset();
  }
}

TEST_F(SetupRun, AGuiStartShowsTheBoxesOfItsRefusal) {
  struct Case {
    const char* name;
    bool admin;
    const wchar_t* trust;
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
      {"non-admin, trusted", false, L"1", false, {admin}},
      {"admin, untrusted", true, L"0", false, {trust}},
      {"non-admin, untrusted", false, L"0", false, {admin, trust}},
      {"lock busy", true, L"1", true, {running}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeMachine(c.admin);
    SecureMutex lock(kEngineMutexObjectId);
    if (c.lock_busy) ASSERT_TRUE(lock.Take(0));
    RunEngine(c.trust, L"/control_panel");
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
  MakeMachine(false);
  EXPECT_EQ(RunEngine(L"1", L"/session_id:7"), 740u);
  EXPECT_EQ(ReadHostFile(machine_->host_c("connector.log")), "task 7 1 1\nstatus 0 none 100\nstatus 1 100 100\n");
  EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

TEST_F(SetupRun, ARunHoldingTheLockEndsAfterDetectionAndLetsItGo) {
  MakeMachine(true);
  EXPECT_EQ(RunEngine(L"1", L"/instop:update_program"), 0xA003u);
  EXPECT_EQ(Count(Log(), "Setup operations are not available yet."), 1u);
  SecureMutex lock(kEngineMutexObjectId);
  EXPECT_TRUE(lock.Take(0));
  lock.Release();
}

}  // namespace
}  // namespace plx::mervik
