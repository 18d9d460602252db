// Test helper: copies a built test library into the test's machine under a Windows path.
// Call from the test's thread while its machine is attached.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/machine_fixture.h"

namespace plx::testing {

// Copies `host_file` to C:\<relative> on the machine; returns the host path of the copy.
inline std::filesystem::path install_file(const temp_machine& m, const std::filesystem::path& host_file,
                                          const std::string& relative) {
  const auto target = m.host_c(relative);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(host_file, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

}  // namespace plx::testing
