#include "platform/objects/detail/handle_inheritance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_table.h"

namespace plx::platform::detail {

namespace {

bool inheritable_kind(object_kind kind) {
  return kind == object_kind::event || kind == object_kind::mutex || kind == object_kind::semaphore;
}

}  // namespace

std::vector<inherited_object> inheritable_objects(const std::vector<HANDLE>* only) {
  std::vector<inherited_object> found;
  for_each_handle([&](HANDLE value, const std::shared_ptr<object>& obj, bool inheritable) {
    if (!inheritable || !obj || !inheritable_kind(obj->kind())) return;
    if (only && std::find(only->begin(), only->end(), value) == only->end()) return;
    inherited_object o;
    o.value = value;
    o.kind = obj->kind();
    o.access = obj->access;
    if (kernel_object_identity(*obj, o.index, o.generation)) found.push_back(o);
  });
  return found;
}

std::string encode_inherited(const std::vector<inherited_object>& objects) {
  std::ostringstream out;
  for (const auto& o : objects) {
    out << reinterpret_cast<ULONG_PTR>(o.value) << ':' << static_cast<int>(o.kind) << ':' << o.index << ':'
        << o.generation << ':' << o.access << ';';
  }
  return out.str();
}

void reference_for_child(kernel_region& r, const std::vector<inherited_object>& objects, std::int32_t pid,
                         std::uint64_t start_ticks) {
  for (const auto& o : objects) {
    if (object_at(r, o.index, o.generation)) add_reference(r, o.index, pid, start_ticks);
  }
}

void adopt_inherited_objects() {
  const char* text = std::getenv(k_inherited_variable);
  if (!text) return;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ';')) {
    unsigned long long value = 0;
    int kind = 0;
    unsigned index = 0;
    unsigned generation = 0;
    unsigned long access = 0;
    if (std::sscanf(item.c_str(), "%llu:%d:%u:%u:%lu", &value, &kind, &index, &generation, &access) != 5) continue;
    // The reference the parent added for this process goes to the proxy.
    auto obj = adopt_kernel_object(static_cast<object_kind>(kind), index, generation,
                                             static_cast<ACCESS_MASK>(access));
    if (obj) insert_handle_at(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)), obj, true);
  }
  ::unsetenv(k_inherited_variable);
}

}  // namespace plx::platform::detail
