// A fresh simulated machine in a temporary folder for the fuzz targets that read or write it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/machine/machine.h"

namespace plx::repository::fuzzing {

// In the temporary folder of the environment (TMPDIR), where the replay driver gives each run one of its own.
inline void AttachFuzzMachine() {
  std::string pattern = (std::filesystem::temp_directory_path() / "plx-script-fuzz-XXXXXX").string();
  const char* folder = ::mkdtemp(pattern.data());
  if (!folder) std::abort();
  platform::attach_machine(std::filesystem::path(folder));
}

// Bytes as wide text, one character per byte (the harnesses look for structure, not encodings).
inline std::wstring WideBytes(const std::uint8_t* data, std::size_t size) {
  return std::wstring(data, data + size);
}

}  // namespace plx::repository::fuzzing
