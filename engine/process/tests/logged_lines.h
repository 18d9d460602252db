// The lines the recording log module received, as the process object's tests count them.
#pragma once

#include <cstddef>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "platform/base/wide.h"

namespace plx::mervik::testing {

// The text of a recorded call, a wide one in UTF-8.
inline std::string LineText(const log::testing::written_call& call) {
  return call.text.empty() ? platform::to_utf8(call.wide) : call.text;
}

// How often exactly `text` was logged, at `level` unless it is -1.
inline std::size_t Logged(const std::string& text, int level = -1) {
  std::size_t n = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (LineText(call) == text && (level < 0 || call.level == level)) ++n;
  }
  return n;
}

// How many recorded lines contain `text`, at `level` unless it is -1.
inline std::size_t LoggedContaining(const std::string& text, int level = -1) {
  std::size_t n = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (LineText(call).find(text) != std::string::npos && (level < 0 || call.level == level)) ++n;
  }
  return n;
}

}  // namespace plx::mervik::testing
