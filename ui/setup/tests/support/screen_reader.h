// A screen reader on the test's machine, as the engine's detection sees one: a process of the machine under
// the reader's image name ("jfw.exe", the test peer waiting), ended when the object goes.
//
// Thread safety: one test thread uses an object.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::setup_testing {

class running_screen_reader {
 public:
  void start(const plx::testing::temp_machine& machine) {
    plx::testing::install_peer(machine.host_c("Program Files/Reader/jfw.exe"));
    std::wstring line = L"\"C:\\Program Files\\Reader\\jfw.exe\" wait";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &reader_));
  }
  // Ends the reader; the machine must still be attached.
  void stop() {
    if (!reader_.hProcess) return;
    TerminateProcess(reader_.hProcess, 0);
    WaitForSingleObject(reader_.hProcess, INFINITE);
    CloseHandle(reader_.hThread);
    CloseHandle(reader_.hProcess);
    reader_ = {};
  }

 private:
  PROCESS_INFORMATION reader_{};
};

}  // namespace plx::setup_testing
