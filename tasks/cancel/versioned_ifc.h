// The interface base of the task library: every interface answers `get_interface` with itself viewed as the
// interface whose 16-byte id it is asked for, or null when it does not implement it. Objects that implement
// several interfaces answer each id with the matching part of themselves.
//
// Thread safety: get_interface is a constant query.
#pragma once

#include <cstring>

#include "platform/base/types.h"

namespace plx::tasklib {

inline bool same_interface_id(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

class versioned_ifc {
 public:
  static constexpr GUID id = {0xec9bb7d0, 0x2887, 0x4058, {0xaf, 0x2e, 0xc2, 0x5f, 0x84, 0xce, 0x78, 0xd8}};

  virtual ~versioned_ifc() = default;
  // The object as the interface `interface_id`, null when it does not implement it.
  virtual void* get_interface(const GUID& interface_id) = 0;
};

// The object as interface I (I::id), null when it does not implement it.
template <class I>
I* query_interface(versioned_ifc* object) {
  return object ? static_cast<I*>(object->get_interface(I::id)) : nullptr;
}

}  // namespace plx::tasklib
