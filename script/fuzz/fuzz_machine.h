// A fresh simulated machine in a temporary folder for the fuzz targets that read or write it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/machine.h"

namespace plx::repository::fuzzing {

inline void AttachFuzzMachine() {
  char pattern[] = "/tmp/plx-script-fuzz-XXXXXX";
  const char* folder = ::mkdtemp(pattern);
  if (!folder) std::abort();
  platform::attach_machine(std::filesystem::path(folder));
}

// Bytes as wide text, one character per byte (the harnesses look for structure, not encodings).
inline std::wstring WideBytes(const std::uint8_t* data, std::size_t size) {
  return std::wstring(data, data + size);
}

}  // namespace plx::repository::fuzzing
