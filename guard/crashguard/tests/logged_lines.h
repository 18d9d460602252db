// How often the recording log holds a line, narrow or wide, for the crash guard's tests.
//
// Thread safety: any thread (reads a snapshot of the recording).
#pragma once

#include <string>

#include "base/log/tests/recording_logger.h"
#include "platform/base/wide.h"

namespace plx::crashguard {

inline int Logged(const std::string& text) {
  int count = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    count += (call.text.empty() ? platform::to_utf8(call.wide) : call.text) == text;
  }
  return count;
}

}  // namespace plx::crashguard
