// Test helper: what an action throws, as (code, text): a framework error's code and text, {-2, text} for any
// other standard exception, {0, ""} when it throws nothing.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "framework/exceptions/exceptions.h"

namespace plx::settings_lite::testing {

inline std::pair<int, std::string> failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const plx::exceptions::error& e) {
    return {e.code(), e.what()};
  } catch (const std::exception& e) {
    return {-2, e.what()};
  }
  return {0, ""};
}

}  // namespace plx::settings_lite::testing
