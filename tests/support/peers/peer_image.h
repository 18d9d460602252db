// A peer program's own image: its Windows path, and the stem (the path without ".exe") that names the files
// it keeps beside itself.
//
// Thread safety: any thread.
#pragma once

#include <string>

#include "platform/windows.h"

namespace plx::testing {

// Empty when the process cannot name its image.
inline std::wstring own_image() {
  wchar_t image[MAX_PATH];
  DWORD size = MAX_PATH;
  if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, image, &size)) return {};
  return std::wstring(image, size);
}

inline std::wstring own_image_stem() {
  std::wstring stem = own_image();
  if (stem.size() > 4 && (stem.ends_with(L".exe") || stem.ends_with(L".EXE"))) stem.resize(stem.size() - 4);
  return stem;
}

}  // namespace plx::testing
