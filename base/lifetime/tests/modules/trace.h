// Test support of the multi-module lifetime test: a singleton that writes its creation and destruction to
// standard output, one line each ("<module>:create:<longevity>"), so that the test reads the order in which
// the modules' exit actions ran.
//
// Thread safety: the programs use it from their main thread (exit actions run on the exiting thread).
#pragma once

#include <cstdio>

#include "base/lifetime/singleton.h"

namespace plx::testing::lifetime {

inline void trace(const char* module, const char* event, unsigned value) {
  std::printf("%s:%s:%u\n", module, event, value);
  std::fflush(stdout);
}

template <const char* Module, unsigned Longevity>
struct traced {
  traced() { trace(Module, "create", Longevity); }
  ~traced() { trace(Module, "destroy", Longevity); }
};

template <const char* Module, unsigned Longevity>
void touch() {
  plx::lifetime::basic_singleton<traced<Module, Longevity>, plx::lifetime::const_longevity_traits<Longevity>>::instance();
}

}  // namespace plx::testing::lifetime
