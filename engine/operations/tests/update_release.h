// An installed product and its next release on the strict local update server: the real program installs
// release v1 (parts setup, program and vps, each with an install script) from C:\Sfx, and the server serves
// release v2, whose program package carries a diff from v1: a data file changed through a BSDIFF40 patch,
// an executable changed through the executable filter's diff, a file unchanged, a file added and a file the
// v2 script removes. The program's files and a registry value per part say which release is on the machine.
//
// Threading: the test's main thread; the server runs its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/helpers/file_content.h"
#include "engine/operations/tests/update_release_files.h"
#include "engine/process/tests/program_run_fixture.h"
#include "platform/base/wide.h"
#include "system/registry/registry_functions.h"
#include "tests/support/network/update_server.h"
#include "tools/sign/host_files.h"

namespace plx::mervik::testing {

class UpdateRelease : public SetupRun {
 protected:
  void SetUp() override { MakeUpdateMachine(); }
  // A fresh machine and server (the server's port goes into the releases built after).
  void MakeUpdateMachine() {
    server_ = std::make_unique<plx::testing::net::update_server>();
    platform::machine_profile profile;
    profile.secure_boot = true;
    // The server choice waits out its resolver's budget; the machine's clock runs faster than the real one.
    profile.time_scale = 50;
    MakeMachine(true, "1", true, profile);
    writer_ = std::make_unique<ReleaseWriter>(machine_->host_c(""), server_->url("/repo"));
  }
  void TearDown() override {
    server_->stop();
    SetupRun::TearDown();
  }

  // v1 installed by the real program from C:\Sfx; false with the log when it did not install.
  ::testing::AssertionResult InstallFirst() {
    // The installation consumes C:\Sfx; V1 keeps the release for the next one's diffs.
    for (const repo::built_file& file : writer_->BuildReleases(FirstRelease(), "Sfx")) {
      writer_->Write("V1/" + platform::to_utf8(file.name), file.bytes);
    }
    const DWORD code = RunProgram(L"/sfx /silent /sfxstorage:C:\\Sfx /skip_secure_boot_check");
    if (code != 0) return ::testing::AssertionFailure() << "install ended " << code << "\n" << EngineLog();
    return ::testing::AssertionSuccess();
  }

  // What the machine holds of the program release: each program file's bytes (missing ones absent).
  static std::map<std::string, bytes> ProgramFiles(const Release& release) {
    std::map<std::string, bytes> found;
    for (const ProgramFile& f : release.files) {
      const std::wstring path = std::wstring(kProgramFolder) + L"\\" + platform::from_utf8(f.name);
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) found[f.name] = files::get_file_content(path);
    }
    return found;
  }
  static std::map<std::string, bytes> Expected(const Release& release) {
    std::map<std::string, bytes> files;
    for (const ProgramFile& f : release.files) files[f.name] = f.content;
    return files;
  }
  static std::wstring ReleaseValue(const wchar_t* part) {
    std::wstring value;
    return registry::get_string(HKEY_LOCAL_MACHINE, kReleaseKey, part, value) ? value : L"<none>";
  }
  // The paths the server was asked for, in order.
  std::vector<std::string> Requests() const {
    std::vector<std::string> paths;
    for (const auto& request : server_->requests()) paths.push_back(request.target);
    return paths;
  }

  plx::testing::net::update_server& server() { return *server_; }
  std::unique_ptr<plx::testing::net::update_server> server_;
  std::unique_ptr<ReleaseWriter> writer_;
};

}  // namespace plx::mervik::testing
