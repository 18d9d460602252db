// Runs a test tool built beside the tests on the host shell, with its standard error joined to its output.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace plx::tools_test {

struct run_result {
  int exit_code;
  std::string output;
};

inline run_result run_tool(const std::string& program, const std::string& arguments) {
  const std::string command = std::string(PLX_TEST_BINARY_DIR) + "/bin/" + program + " " + arguments + " 2>&1";
  run_result r{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), int(chunk.size()), pipe)) r.output += chunk.data();
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace plx::tools_test
