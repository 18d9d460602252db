#include "base/root/queries/screen_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace {

class ScreenReaders : public plx::testing::machine_test {
 protected:
  ~ScreenReaders() override {
    for (PROCESS_INFORMATION& pi : started_) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, INFINITE);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  // Starts a waiting peer under the executable name `name`; returns its process id.
  DWORD start(const std::string& folder, const std::string& name) {
    plx::testing::install_peer(machine().host_c("Program Files/" + folder + "/" + name));
    std::wstring line = L"\"C:\\Program Files\\" + std::wstring(folder.begin(), folder.end()) + L"\\" +
                        std::wstring(name.begin(), name.end()) + L"\" wait";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    started_.push_back(pi);
    return pi.dwProcessId;
  }
  // The process ids in snapshot order.
  static std::vector<DWORD> snapshot_order() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snapshot, &e); more; more = Process32NextW(snapshot, &e)) ids.push_back(e.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
  }

 private:
  std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(ScreenReaders, NoneRunning) {
  start("Other", "notepad.exe");
  DWORD code = 99;
  EXPECT_EQ(plx::root::DetectScreenReader(&code), 0u);
  EXPECT_EQ(code, 0u);
}

TEST_F(ScreenReaders, TheLastReaderInTheProcessListWinsWhateverItsCase) {
  const DWORD narrator = start("Speech", "NARRATOR.EXE");
  start("Other", "notepad.exe");
  const DWORD nvda = start("Reader", "Nvda.exe");
  std::vector<DWORD> order = snapshot_order();
  const auto narrator_at = std::find(order.begin(), order.end(), narrator);
  const auto nvda_at = std::find(order.begin(), order.end(), nvda);
  ASSERT_NE(narrator_at, order.end());
  ASSERT_NE(nvda_at, order.end());
  DWORD code = 0;
  EXPECT_EQ(plx::root::DetectScreenReader(&code), 0u);
  EXPECT_EQ(code, nvda_at > narrator_at ? 10u : 2u);
  EXPECT_EQ(plx::root::DetectScreenReader(nullptr), 0u);
}

}  // namespace
