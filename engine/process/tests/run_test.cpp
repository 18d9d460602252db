// Whole setup runs, each in a process of its own (the self-protection answer is kept per process): the real
// program with the engine beside it, and a run peer where a connector double is needed.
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
#include "settings/product_paths/product_paths.h"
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
  // A fresh machine with the user's rights of `admin` and the self-protection device answering `trust` for
  // every process ("none": no device), the program, the engine and the shutdown blocker installed.
  void MakeMachine(bool admin, const std::string& trust = "none", bool connected = true) {
    platform::machine_profile profile;
    if (!connected) profile.document["network"]["connected"] = false;
    profile.user_is_admin = admin;
    profile.elevated = admin;
    if (trust != "none") profile.document["devices"]["plxSP"]["0xB2D600CC"] = "0" + trust + "000000";
    machine_ = std::make_unique<plx::testing::temp_machine>(profile);
    const auto folder = machine_->host_c("Program Files/Dorad");
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(PLX_TEST_HOST_PROGRAM, folder / "mervik.exe");
    std::filesystem::create_symlink(PLX_TEST_ENGINE, folder / "Mervik.dll");
    std::filesystem::create_symlink(PLX_TEST_BLOCKER, folder / "haltrun.exe");
    plx::testing::install_peer(folder / "run_peer.exe", "run_peer");
  }
  // One run of the program; its exit code.
  DWORD RunProgram(const std::wstring& options) {
    const auto output = plx::testing::run_program(L"\"C:\\Program Files\\Dorad\\mervik.exe\" " + options);
    EXPECT_TRUE(output.started);
    return output.exit_code;
  }
  // One run of the run peer, whose engine has a log module and a connector double; its exit code.
  DWORD RunPeer(const std::wstring& options) {
    const auto output =
        plx::testing::run_program(L"\"C:\\Program Files\\Dorad\\run_peer.exe\" " + options);
    EXPECT_TRUE(output.started);
    return output.exit_code;
  }
  // The program's and the engine's log files of every start mode.
  static std::string LogFiles(const std::wstring& folder) {
    std::string text;
    for (const wchar_t* name : {L"Update.log", L"Setup.log", L"Clear.log"}) {
      const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
      CloseHandle(file);
    }
    return text;
  }
  std::string ProgramLog() const { return LogFiles(ProductLogFolder()); }
  // The engine's, written by Mervik.dll's own log module.
  std::string EngineLog() const { return LogFiles(PersistentDataFolder() + L"\\Logs"); }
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
  MakeMachine(false, "1");
  EXPECT_EQ(RunPeer(L"/session_id:7"), 740u);
  EXPECT_EQ(ReadHostFile(machine_->host_c("connector.log")), "task 7 1 1\nstatus 0 none 100\nstatus 1 100 100\n");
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

}  // namespace
}  // namespace plx::mervik
