// Test library of the process-detach test: a detach routine and a static, each printing a line ("lib:detach",
// "lib:static") when it runs, so that the test reads their order at the end of the process.
#include <cstdio>

#include "platform/modules/modules.h"

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

struct traced_static {
  ~traced_static() { say("lib:static"); }
};

const traced_static library_static;

void detach() { say("lib:detach"); }

const plx::platform::process_detach_registration registration{&detach};

}  // namespace
