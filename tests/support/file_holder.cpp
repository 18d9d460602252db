#include "tests/support/file_holder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

extern char** environ;

namespace plx::testing {

file_holder::file_holder(const std::filesystem::path& machine_root, const std::string& windows_path, DWORD access,
                         DWORD share) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  const std::string program = peer_program("file_holder").string();
  char a[16], s[16];
  std::snprintf(a, sizeof(a), "%x", access);
  std::snprintf(s, sizeof(s), "%x", share);
  std::vector<std::string> env = {"DORAD_MACHINE_ROOT=" + machine_root.string()};
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("DORAD_", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string p = windows_path;
  char* argv[] = {const_cast<char*>(program.c_str()), p.data(), a, s, nullptr};
  EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  stdin_ = in[1];
  char buf[64] = {};
  std::size_t n = 0;
  while (n < sizeof(buf) - 1 && ::read(out[0], buf + n, 1) == 1 && buf[n] != '\n') ++n;
  ::close(out[0]);
  status_ = std::string(buf, n);
  machine_pid_ = static_cast<DWORD>(pid_);
}

file_holder::file_holder(const std::wstring& image, const std::wstring& windows_path, DWORD access, DWORD share) {
  wchar_t a[16], s[16];
  std::swprintf(a, 16, L"%x", access);
  std::swprintf(s, 16, L"%x", share);
  const piped_program started =
      start_piped_program(L"\"" + image + L"\" \"" + windows_path + L"\" " + a + L" " + s);
  stdin_write_ = started.input;
  HANDLE out_read = started.output;
  process_ = started.process.hProcess;
  machine_pid_ = started.process.dwProcessId;
  char c = 0;
  DWORD n = 0;
  while (ReadFile(out_read, &c, 1, &n, nullptr) && n == 1 && c != '\n') status_ += c;
  CloseHandle(out_read);
}

file_holder::~file_holder() { release(); }

void file_holder::release() {
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (stdin_write_) CloseHandle(stdin_write_);
  stdin_write_ = nullptr;
  if (process_) {
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  process_ = nullptr;
}

void file_holder::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  if (process_) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  process_ = nullptr;
  if (stdin_write_) CloseHandle(stdin_write_);
  stdin_write_ = nullptr;
}

}  // namespace plx::testing
