// The bytes of a wide text as the registry stores them for this build (no terminator added).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace plx::registry::testing {

inline std::vector<BYTE> wide_bytes(const std::wstring& text) {
  const auto* first = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(first, first + text.size() * sizeof(wchar_t));
}

}  // namespace plx::registry::testing
