// The Windows versions whose documented behaviour the machine's own tests hold it to: Windows 7 SP1 and
// Windows 10, each a test parameter with a readable name.
//
// Thread safety: plain values.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

namespace plx::testing {

struct documented_windows {
  const char* name;
  DWORD major;
  DWORD minor;
  DWORD build;
  WORD service_pack;

  platform::machine_profile profile() const {
    platform::machine_profile p = windows_version(major, minor, build);
    p.service_pack_major = service_pack;
    if (service_pack) p.csd_version = L"Service Pack " + std::to_wstring(service_pack);
    return p;
  }
};

inline const documented_windows k_documented_windows[] = {{"Windows7SP1", 6, 1, 7601, 1},
                                                          {"Windows10", 10, 0, 19045, 0}};

// What a test's parameter prints as: its name.
inline void PrintTo(const documented_windows& windows, std::ostream* out) { *out << windows.name; }

inline std::string documented_windows_name(const ::testing::TestParamInfo<documented_windows>& info) {
  return info.param.name;
}

}  // namespace plx::testing
