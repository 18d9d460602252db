// Test library "AcsCore.dll": an export table with names ELF cannot carry, ordinals, a plain symbol, and
// resources (core_resources.json). Each function returns its own tag so that tests can tell them apart.
#include <cstring>

#include "platform/modules/modules.h"

namespace {

int acs_x() { return 16; }
int acs_init() { return 1; }
int by_ordinal_only() { return 7; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int plx_plain_export() { return 42; }

// Uses a libc function so that the library has a dependency exporting it.
extern "C" __attribute__((visibility("default"))) int plx_core_length(const char* s) {
  return static_cast<int>(std::strlen(s));
}

PLX_EXPORT("_AcsX@16", acs_x);
PLX_EXPORT_ORDINAL("AcsInit", 1, acs_init);
PLX_EXPORT_ORDINAL(nullptr, 7, by_ordinal_only);
