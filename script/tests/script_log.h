// The recording log module for the script tests, and a look-up of what was logged.
#pragma once

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/strings/conversions.h"

namespace plx::repository::testing {

inline void StartRecording() {
  log::testing::calls().clear();
  log::testing::process_logger()->threshold = log::level::debug;
}

// How many entries at `level` (any level when negative) hold exactly `text`.
inline int Logged(const std::wstring& text, int level = -1) {
  int n = 0;
  const std::string narrow = strings::to_narrow_utf8(text);
  for (const auto& call : log::testing::calls_snapshot()) {
    if (level >= 0 && call.level != level) continue;
    n += call.wide == text || call.text == narrow;
  }
  return n;
}

// The logged entries that contain `part`, in the order they were written.
inline std::vector<std::wstring> LinesContaining(const std::wstring& part) {
  std::vector<std::wstring> out;
  for (const auto& call : log::testing::calls_snapshot()) {
    const std::wstring text = call.wide.empty() ? strings::to_wide_utf8(call.text) : call.wide;
    if (text.find(part) != std::wstring::npos) out.push_back(text);
  }
  return out;
}

}  // namespace plx::repository::testing
