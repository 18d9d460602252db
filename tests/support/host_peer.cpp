#include "tests/support/host_peer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"

extern char** environ;

namespace plx::testing {

pid_t start_host_peer(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env) {
  const std::string path = program.find('/') == std::string::npos ? peer_program(program).string() : program;
  std::vector<std::string> env;
  const auto overridden = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (name == "DORAD_MACHINE_ROOT=") return true;
    for (const std::string& extra : extra_env) {
      if (extra.compare(0, name.size(), name) == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) env.push_back(*e);
  }
  env.push_back("DORAD_MACHINE_ROOT=" + platform::current_machine().root().string());
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int wait_host_peer(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

bool host_peer_ended(pid_t pid, int* status) {
  int st = 0;
  pid_t got = 0;
  while ((got = ::waitpid(pid, &st, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != pid) return false;
  if (status) *status = st;
  return true;
}

}  // namespace plx::testing
