// machine: inspect and change the simulated machine named by DORAD_MACHINE_ROOT.
#include <cstdio>
#include <cstring>

#include "platform/machine.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "init") == 0) {
    const auto& m = plx::platform::current_machine();
    std::printf("%s\n", m.root().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: machine init\n");
  return 2;
}
