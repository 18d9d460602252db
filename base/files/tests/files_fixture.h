// Fixtures of the file-system tests: a fresh machine with a fast clock, files written on its drive, and
// peer processes of the machine that hold a file open or locked until they are released.
//
// Thread safety: use from the test's thread.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/links/file_reparse.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/machine/time/time.h"
#include "platform/base/wide.h"
#include "tests/support/junctions.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

// A machine whose pauses run 10 times faster than real time, with drives C and D and C:\Work for the test's
// files.
class files_test : public machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 10;
    p.drives = {L'C', L'D'};
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    std::filesystem::create_directories(machine().host_c("Work"));
    install_peer(machine().host_c("Program Files/Test/file_holder.exe"), "file_holder");
    install_peer(machine().host_c("Program Files/Test/lock_holder.exe"), "lock_holder");
  }

  // Writes `content` at C:\Work\<relative> (folders created) and returns its Windows path.
  std::wstring put(const std::string& relative, const std::string& content = "x") {
    const auto host = machine().host_c("Work/" + relative);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << content;
    return work(relative);
  }
  static std::wstring work(const std::string& relative) {
    std::wstring path = L"C:\\Work\\" + platform::from_utf8(relative);
    for (auto& c : path) c = c == L'/' ? L'\\' : c;
    return path;
  }
  std::string read(const std::wstring& path) const {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(h);
    return text;
  }
};

// The same machine with its clock at real speed, for tests that bound how long a retry loop may take: the work
// between the pauses, slowed by a loaded machine, then weighs ten times less against the bound.
class files_real_time_test : public files_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = files_test::profile();
    p.time_scale = 1;
    return p;
  }
};

// A peer process of the machine: "file_holder <path> <access> <share>" keeps the file open with that share
// mode, "lock_holder <path>" keeps it exclusively locked; both until release().
class peer_holder {
 public:
  peer_holder(const std::wstring& program, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr;
    EXPECT_TRUE(CreatePipe(&child_in, &to_child_, &inherit, 0));
    EXPECT_TRUE(CreatePipe(&from_child_, &child_out, &inherit, 0));
    SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = child_out;
    std::wstring line = L"\"C:\\Program Files\\Test\\" + program + L".exe\" " + arguments;
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &process_));
    CloseHandle(child_in);
    CloseHandle(child_out);
    char c = 0;
    DWORD got = 0;
    while (ReadFile(from_child_, &c, 1, &got, nullptr) && got == 1 && c != '\n') status_.push_back(c);
  }
  ~peer_holder() { release(); }
  peer_holder(const peer_holder&) = delete;
  peer_holder& operator=(const peer_holder&) = delete;

  const std::string& status() const { return status_; }
  // Lets the peer close the file and end; waits for it.
  void release() {
    if (!to_child_) return;
    CloseHandle(to_child_);
    to_child_ = nullptr;
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    CloseHandle(from_child_);
  }

 private:
  HANDLE to_child_ = nullptr, from_child_ = nullptr;
  PROCESS_INFORMATION process_{};
  std::string status_;
};

// Holds `path` open with no sharing at all.
inline std::unique_ptr<peer_holder> hold_exclusively(const std::wstring& path) {
  auto peer = std::make_unique<peer_holder>(L"file_holder", L"\"" + path + L"\" c0000000 0");
  EXPECT_EQ(peer->status(), "ready");
  return peer;
}

inline std::unique_ptr<peer_holder> lock_exclusively(const std::wstring& path) {
  auto peer = std::make_unique<peer_holder>(L"lock_holder", L"\"" + path + L"\"");
  EXPECT_EQ(peer->status(), "ready");
  return peer;
}

// Machine milliseconds that `call` took.
template <class F>
ULONGLONG machine_ms(F&& call) {
  const ULONGLONG start = GetTickCount64();
  call();
  return GetTickCount64() - start;
}

}  // namespace plx::testing
