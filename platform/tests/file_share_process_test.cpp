#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_operations.h"
#include "platform/files.h"
#include "platform/wide.h"
#include "tests/support/machine_fixture.h"

extern char** environ;

namespace {

// A peer process of the same machine holding a file open.
class holder {
 public:
  holder(const std::filesystem::path& root, const std::string& path, DWORD access, DWORD share) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string program = plx::testing::peer_program("file_holder").string();
    char a[16], s[16];
    std::snprintf(a, sizeof(a), "%x", access);
    std::snprintf(s, sizeof(s), "%x", share);
    std::vector<std::string> env = {"DORAD_MACHINE_ROOT=" + root.string()};
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("DORAD_", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string p = path;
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
  }
  ~holder() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  const std::string& status() const { return status_; }
  void release() {
    ::close(stdin_);
    stdin_ = -1;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string status_;
};

class FileShareProcess : public plx::testing::machine_test {};

TEST_F(FileShareProcess, ConflictWithAnotherProcessEndsWithIt) {
  holder peer(machine().root(), "C:\\shared.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_EQ(peer.status(), "ready");
  HANDLE reader = CreateFileW(L"C:\\shared.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);  // the peer shares reading and we share its writing
  CloseHandle(reader);
  EXPECT_EQ(CreateFileW(L"C:\\shared.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(L"C:\\shared.dat"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

  peer.release();
  HANDLE writer = CreateFileW(L"C:\\shared.dat", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

TEST_F(FileShareProcess, KilledHolderNoLongerBlocks) {
  holder peer(machine().root(), "C:\\locked.dat", GENERIC_READ, 0);
  ASSERT_EQ(peer.status(), "ready");
  EXPECT_EQ(CreateFileW(L"C:\\locked.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  peer.kill();
  HANDLE h = CreateFileW(L"C:\\locked.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  // And the peer in turn meets our exclusive open.
  holder second(machine().root(), "C:\\locked.dat", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_EQ(second.status(), "error 32");
  CloseHandle(h);
}

}  // namespace
