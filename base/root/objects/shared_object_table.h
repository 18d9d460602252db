// The table of fixed names of the suite's shared objects, sorted by identifier. Read-only; any thread.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace plx::root::detail {

struct shared_object_entry {
  DWORD identifier;
  const wchar_t* name;
};
constexpr std::size_t kSharedObjectTableSize = 89;
extern const shared_object_entry kSharedObjectTable[kSharedObjectTableSize];

}  // namespace plx::root::detail
