// The recording log module for the script tests, and a look-up of what was logged.
#pragma once

#include <string>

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

}  // namespace plx::repository::testing
