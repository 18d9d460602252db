// The connector's lines as the recording log module of a test program received them (the program defines
// the module with PLX_TEST_RECORDING_LOG_MODULE()).
// Threading: any thread; the calls are read under the recording lock.
#pragma once

#include <cstddef>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "platform/base/wide.h"

namespace plx::services::connector::testing {

// How many lines of the component "conn" at `level` contain `text`.
inline std::size_t Logged(int level, const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : log::testing::calls_snapshot()) {
    const std::string line = c.text.empty() ? platform::to_utf8(c.wide) : c.text;
    n += c.site.rfind("conn|", 0) == 0 && c.level == level && line.find(text) != std::string::npos;
  }
  return n;
}

}  // namespace plx::services::connector::testing
