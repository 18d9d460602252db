// machine: inspect and change the simulated machine named by DORAD_MACHINE_ROOT.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/wide.h"
#include "tools/machine/reg_command.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "init") == 0) {
    const auto& m = plx::platform::current_machine();
    std::printf("%s\n", m.root().c_str());
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "reg") == 0) {
    std::vector<std::wstring> wide;
    for (int i = 2; i < argc; ++i) wide.push_back(plx::platform::from_utf8(argv[i]));
    std::vector<wchar_t*> wide_argv;
    for (auto& w : wide) wide_argv.push_back(w.data());
    return run_reg_command(static_cast<int>(wide_argv.size()), wide_argv.data());
  }
  std::fprintf(stderr, "usage: machine init | machine reg query|add|delete|export ...\n");
  return 2;
}
