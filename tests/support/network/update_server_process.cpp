// The update-server program run from a test (see update_server_process.h).
#include "tests/support/network/update_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace plx::testing::net {

namespace {

// Polls for the program's output: it is a file another process writes.
template <typename Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

update_server_process::update_server_process(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments,
                                             const std::filesystem::path& output)
    : output_(output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> owned{program.string()};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ < 0) return;
  // An ended program is left unreaped (WNOWAIT) for end() to read its status.
  const auto ended = [this] {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  };
  // Both first lines ("port", "ca") are there once the port line is whole.
  if (!wait_until([&] { return ended() || lines().size() >= 2; })) return;
  const std::vector<std::string> first = lines();
  if (!first.empty() && first[0].rfind("port ", 0) == 0) port_ = std::uint16_t(std::stoul(first[0].substr(5)));
}

update_server_process::~update_server_process() {
  if (pid_ > 0) end(SIGTERM);
}

std::vector<std::string> update_server_process::lines() const {
  std::vector<std::string> out;
  std::ifstream in(output_);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool update_server_process::wait_for_line(const std::string& prefix) const {
  return wait_until([&] {
    for (const std::string& line : lines()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  });
}

std::vector<std::string> update_server_process::requests_since_mark() {
  std::vector<std::string> requests;
  if (pid_ <= 0) return requests;
  kill(pid_, SIGUSR1);
  const std::string mark = "mark " + std::to_string(++marks_);
  wait_for_line(mark);
  const std::vector<std::string> all = lines();
  std::size_t at = marked_line_;
  for (; at < all.size() && all[at] != mark; ++at) {
    if (all[at].rfind("GET ", 0) == 0 || all[at].rfind("HEAD ", 0) == 0 || all[at].rfind("POST ", 0) == 0) {
      requests.push_back(all[at]);
    }
  }
  marked_line_ = at + 1;
  return requests;
}

int update_server_process::end(int signal) {
  if (pid_ <= 0) return -1;
  if (signal) kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plx::testing::net
