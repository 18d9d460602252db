// The setup's own window through mervik.exe: a second installer started while a peer holds the setup's
// single-instance lock shows the setup's HTML message box "Setup is already running." with its one button,
// which `machine click` answers; without "HTMLayout.dll" beside the engine the system's box is recorded and
// the run ends as one that cannot continue.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "platform/base/wide.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "tests/e2e/interactive_run.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kInteractiveSfx[] = L"/sfx /sfxstorage:C:\\Sfx";
constexpr DWORD kAlreadyRunning = 0xA004;
constexpr DWORD kCannotContinue = 0xA003;

// A peer process of the machine holding the engine's single-instance lock until it is let go.
class LockHolder {
 public:
  explicit LockHolder(const plx::testing::temp_machine& machine) {
    plx::testing::install_peer(machine.host_c("Test/mutex_peer.exe"), "mutex_peer");
    holding_ = CreateEventW(nullptr, TRUE, FALSE, L"Global\\e2e-lock-holding");
    release_ = CreateEventW(nullptr, TRUE, FALSE, L"Global\\e2e-lock-release");
    process_ = plx::testing::start_program(
        L"\"C:\\Test\\mutex_peer.exe\" hold Global\\e2e-lock-holding Global\\e2e-lock-release");
    const HANDLE either[] = {holding_, process_.hProcess};
    held_ = process_.hProcess && WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
  ~LockHolder() {
    SetEvent(release_);
    if (process_.hProcess) {
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
    }
    if (process_.hThread) CloseHandle(process_.hThread);
    CloseHandle(holding_);
    CloseHandle(release_);
  }
  bool held() const { return held_; }

 private:
  HANDLE holding_ = nullptr;
  HANDLE release_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool held_ = false;
};

// The visible top-level windows of process `pid`.
std::vector<platform::detail::session_window> WindowsOf(DWORD pid) {
  std::vector<platform::detail::session_window> out;
  for (const auto& w : platform::detail::session_windows()) {
    if (w.pid == pid && w.visible) out.push_back(w);
  }
  return out;
}

// The ids of the answer buttons that `machine dump` gives a box, for those the page lays out.
std::set<std::string> VisibleButtons(const std::string& dump) {
  static const char* const kButtons[] = {"ok", "cancel", "yes", "no", "retry", "abort", "ignore", "continue"};
  std::set<std::string> out;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(no box)") != std::string::npos) continue;
    for (const char* id : kButtons) {
      const std::string mark = std::string("#") + id + " ";
      if (line.find(mark) != std::string::npos) out.insert(id);
    }
  }
  return out;
}

class SetupWindow : public Road {};

TEST_F(SetupWindow, ASecondSetupShowsItsOwnBoxAndEndsWhenItIsAnswered) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  LockHolder lock(machine());
  ASSERT_TRUE(lock.held());

  PROCESS_INFORMATION run = plx::testing::start_program(HostCommand(false) + L" " + kInteractiveSfx);
  ASSERT_NE(run.hProcess, nullptr);
  // A window of the run shows, or the run ends without one: either ends the wait (100 machine seconds a turn).
  std::vector<platform::detail::session_window> shown;
  while (shown.empty() && WaitForSingleObject(run.hProcess, 100000) == WAIT_TIMEOUT) shown = WindowsOf(run.dwProcessId);
  ASSERT_EQ(shown.size(), 1u) << "the box alone shows\n" << EngineLog();
  char handle[48];
  std::snprintf(handle, sizeof handle, "%lu:0x%llX", static_cast<unsigned long>(run.dwProcessId),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(shown[0].owner_handle)));
  const std::string window = handle;

  std::string out;
  EXPECT_TRUE(Picture(shown[0], "already-running"));
  ASSERT_EQ(plx::testing::run_machine_tool("dump " + window, &out), 0) << out;
  EXPECT_EQ(VisibleButtons(out), std::set<std::string>{"ok"}) << out;

  ASSERT_EQ(plx::testing::run_machine_tool("click " + window + " '#ok'", &out), 0) << out;
  WaitForSingleObject(run.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(run.hProcess, &code);
  EXPECT_EQ(code, kAlreadyRunning) << EngineLog();
  EXPECT_NE(EngineLog().find("Setup is already running. Exiting ..."), std::string::npos) << EngineLog();
  EXPECT_NE(EngineLog().find("Setup gui was successfully stopped."), std::string::npos) << EngineLog();
  EXPECT_TRUE(WindowsOf(run.dwProcessId).empty());
  EXPECT_TRUE(platform::recorded_message_boxes().empty()) << "the setup's own box, not the system's";
  CloseHandle(run.hProcess);
  CloseHandle(run.hThread);
}

TEST_F(SetupWindow, WithoutTheHtmlEngineTheSystemBoxIsShownAndTheRunCannotContinue) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  fs::remove(machine().host_c("Program Files/Dorad/HTMLayout.dll"));
  ASSERT_FALSE(fs::exists(machine().host_c("Sfx/HTMLayout.dll"))) << "the release carries no engine";
  EXPECT_EQ(Run(kInteractiveSfx, false), kCannotContinue) << EngineLog();
  const auto boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"HTMLayout.dll cannot be loaded to properly start GUI. Therefore process cannot continue.");
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{}) << "nothing was installed";
}

}  // namespace
}  // namespace plx::e2e
