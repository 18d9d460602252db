// Where the program stand-in and its tests keep a program's plan and records: <machine root>/program_standin/
// <lower-case image name>.plan, .runs (one UTF-8 command line a line), .tokens ("elevated", "limited" or
// "unknown", a line per run) and .child (a process id).
//
// Thread safety: pure functions.
#pragma once

#include <cwctype>
#include <filesystem>
#include <string>

#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::testing::standin_files {

inline std::filesystem::path file(const std::wstring& image_name, const char* extension) {
  std::wstring lower;
  for (wchar_t c : image_name) lower += static_cast<wchar_t>(std::towlower(c));
  return platform::current_machine().root() / "program_standin" / (platform::to_utf8(lower) + extension);
}

// The event each run sets, when it exists, once its command line is recorded.
inline std::wstring ran_event(const std::wstring& image_name) {
  std::wstring lower;
  for (wchar_t c : image_name) lower += static_cast<wchar_t>(std::towlower(c));
  return L"program_standin_ran_" + lower;
}

// The argument that makes a run the hanging child of another.
inline constexpr const wchar_t* k_child_argument = L"/standin-child";

}  // namespace plx::testing::standin_files
