// Kernel objects a child process inherits. The parent lists its inheritable handles to events, mutexes and
// semaphores (moving unnamed ones into the kernel region, so that both processes name one object) in a
// variable of the child's environment, and adds a reference of the child to each once the child exists and
// before it runs; the child, at its start, puts a proxy of each under the handle value its parent used.
//
// Thread safety: any thread; reference_for_child needs the kernel lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/objects/detail/kernel_region.h"
#include "platform/objects/handles.h"

namespace plx::platform::detail {

constexpr char k_inherited_variable[] = "DORAD_INHERITED_OBJECTS";

struct inherited_object {
  HANDLE value = nullptr;
  object_kind kind = object_kind::other;
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  ACCESS_MASK access = 0;
};

// The inheritable kernel-object handles of this process (of `only`, when given); an unnamed object whose
// move into the region fails (region full) is left out.
std::vector<inherited_object> inheritable_objects(const std::vector<HANDLE>* only);
// The variable's value for the child's environment.
std::string encode_inherited(const std::vector<inherited_object>& objects);
// One reference of the child to each object still alive (lock held).
void reference_for_child(kernel_region& r, const std::vector<inherited_object>& objects, std::int32_t pid,
                         std::uint64_t start_ticks);
// At the start of a program: the handles its parent passed on.
void adopt_inherited_objects();

}  // namespace plx::platform::detail
