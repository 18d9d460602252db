// The environment checks: the low-performance answer of a fresh process (the processor speed is read once per
// process, so each case runs the peer on a machine of its own) from the session, the screen height and the
// processor's "~MHz"; and the screen-reader id from the system's flag and the running programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"
#include "tests/support/program_standin.h"
#include "ui/environment/environment_checks.h"

namespace {

constexpr const wchar_t* kProcessorKey = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// The user's session 1 reached through the console or through a remote desktop station.
plx::platform::machine_profile SessionProfile(bool remote, int screen_height) {
  plx::platform::machine_profile profile;
  profile.document["display"]["width"] = 1024;
  profile.document["display"]["height"] = screen_height;
  Json::Value session;
  session["id"] = 1;
  session["user"] = "User";
  session["station"] = remote ? "RDP-Tcp#0" : "Console";
  profile.document["sessions"].append(session);
  return profile;
}

enum class ProcessorKey { with_mhz, without_mhz, missing };

void SetUpProcessorKey(ProcessorKey kind, DWORD mhz) {
  if (kind == ProcessorKey::missing) {
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProcessorKey), ERROR_SUCCESS);
    return;
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  if (kind == ProcessorKey::with_mhz) {
    EXPECT_EQ(RegSetValueExW(key, L"~MHz", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mhz), sizeof(mhz)),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

struct LowPerformanceCase {
  const char* what;
  bool remote;
  int screen_height;
  ProcessorKey key;
  DWORD mhz;
  bool low;
};

TEST(EnvironmentChecksTest, LowPerformanceComesFromTheSessionTheScreenHeightAndTheProcessorSpeed) {
  const LowPerformanceCase cases[] = {
      {"1024x768, local, 2.4 GHz", false, 768, ProcessorKey::with_mhz, 2400, false},
      {"the same in a remote session", true, 768, ProcessorKey::with_mhz, 2400, true},
      {"700 pixels high", false, 700, ProcessorKey::with_mhz, 2400, true},
      {"701 pixels high", false, 701, ProcessorKey::with_mhz, 2400, false},
      {"no ~MHz value (speed 0)", false, 768, ProcessorKey::without_mhz, 0, false},
      {"no processor key (speed -1)", false, 768, ProcessorKey::missing, 0, false},
      {"600 MHz", false, 768, ProcessorKey::with_mhz, 600, true},
      {"601 MHz", false, 768, ProcessorKey::with_mhz, 601, false},
      {"1 MHz", false, 768, ProcessorKey::with_mhz, 1, true},
  };
  for (const LowPerformanceCase& c : cases) {
    SCOPED_TRACE(c.what);
    plx::testing::temp_machine machine(SessionProfile(c.remote, c.screen_height));
    SetUpProcessorKey(c.key, c.mhz);
    plx::testing::install_peer(machine.host_c("Program Files/Test/environment_peer.exe"), "environment_peer");
    const plx::testing::program_output run =
        plx::testing::run_program(L"\"C:\\Program Files\\Test\\environment_peer.exe\"");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_code, 0u) << run.text;
    const std::string answer = c.low ? "1" : "0";
    // The second call answers from the speed the first one read.
    EXPECT_EQ(run.text, "low " + answer + " " + answer + " reader 0\n");
  }
}

struct ScreenReaderCase {
  const char* what;
  bool flag;
  std::vector<const wchar_t*> running;  // programs started on the machine, in this order
  DWORD id;
};

TEST(EnvironmentChecksTest, TheScreenReaderIdNamesTheFirstKnownReaderRunningWhileTheSystemFlagIsSet) {
  const ScreenReaderCase cases[] = {
      {"flag off, reader running", false, {L"C:\\Program Files\\Reader\\nvda.exe"}, kNoScreenReader},
      {"flag on, no reader", true, {}, kNoScreenReader},
      {"flag on, another program", true, {L"C:\\Program Files\\Tools\\other_tool.exe"}, kNoScreenReader},
      {"flag on, NVDA in capitals", true, {L"C:\\Program Files\\Reader\\NVDA.EXE"}, kScreenReaderNvda},
      {"flag on, jfw.exe in mixed case", true, {L"C:\\Program Files\\Reader\\JFW.exe"}, kScreenReaderJfw},
      {"flag on, a reader named last in the table", true, {L"C:\\Tools\\WinMonitor.exe"}, kScreenReaderWinMonitor},
      // The first reader in the snapshot decides, not the first of the table.
      {"flag on, two readers", true, {L"C:\\Tools\\pcvoz.exe", L"C:\\Program Files\\Reader\\nvda.exe"},
       kScreenReaderPcVoz},
  };
  for (const ScreenReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    plx::platform::machine_profile profile;
    profile.document["accessibility"]["screen_reader"] = c.flag;
    plx::testing::temp_machine machine(profile);
    std::vector<PROCESS_INFORMATION> programs;
    for (const wchar_t* running : c.running) {
      const std::wstring path = running;
      const std::wstring image = path.substr(path.rfind(L'\\') + 1);
      plx::testing::install_program_standin(path);
      plx::testing::plan_program_standin(image, {plx::testing::standin::hang});
      HANDLE ran = plx::testing::program_standin_ran_event(image);
      programs.push_back(plx::testing::start_program(L"\"" + path + L"\""));
      EXPECT_EQ(WaitForSingleObject(ran, 120000), WAIT_OBJECT_0);
      CloseHandle(ran);
    }
    EXPECT_EQ(DetectScreenReader(), c.id);
    for (const PROCESS_INFORMATION& program : programs) {
      TerminateProcess(program.hProcess, 0);
      plx::testing::finish_program(program);
    }
  }
}

}  // namespace
