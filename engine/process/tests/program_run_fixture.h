// The real program in runs of its own: a fresh machine with the program, the engine and the shutdown blocker
// installed, one run of the program, and the log files it writes.
//
// Threading: the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::mervik::testing {

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Box {
  std::wstring caption;
  std::wstring text;
};

class SetupRun : public ::testing::Test {
 protected:
  // A fresh machine of `profile` with the user's rights of `admin` and the self-protection device answering
  // `trust` for every process ("none": no device), the program, the engine and the shutdown blocker installed.
  void MakeMachine(bool admin, const std::string& trust = "none", bool connected = true,
                   platform::machine_profile profile = {}) {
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
  }
  // One run of the program; its exit code.
  DWORD RunProgram(const std::wstring& options) {
    const auto output = plx::testing::run_program(L"\"C:\\Program Files\\Dorad\\mervik.exe\" " + options);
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

inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace plx::mervik::testing
