// One named value of the process-local storage: a heap block holding the value and the name of its type.
// The layout is shared by every module of the process (each compiles this header), so it changes for all of
// them at once or not at all. All memory comes from ProcessHeapAllocator, so any module may free it.
//
// The type name is what values are matched by: every module must spell the same type the same way (see
// type_name.h). An empty type name marks the empty value that stands for an absent name.
//
// Thread safety: a value is plain data owned by whoever holds it; values inside the storage are touched only
// under the storage lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace plx::storage {

class ProcessValue {
 public:
  // The empty value: no block, no type name, the process heap.
  ProcessValue() noexcept;
  // Takes `value` (a block from ProcessHeapAllocator, may be null) and copies `type_name`.
  ProcessValue(void* value, std::string_view type_name);
  // Copies share the value block (it is not owned) but not the type-name text.
  ProcessValue(const ProcessValue& other);
  ProcessValue(ProcessValue&& other) noexcept;
  ProcessValue& operator=(const ProcessValue& other);
  ProcessValue& operator=(ProcessValue&& other) noexcept;
  ~ProcessValue();

  void* value() const noexcept { return value_; }
  // "" for the empty value.
  const char* type_name() const noexcept { return type_name_ ? type_name_ : ""; }
  std::uint32_t type_name_length() const noexcept { return type_name_length_; }
  bool has_type_name() const noexcept { return type_name_length_ != 0; }
  HANDLE heap() const noexcept { return heap_; }

 private:
  void swap(ProcessValue& other) noexcept;

  void* value_ = nullptr;
  HANDLE heap_ = nullptr;
  char* type_name_ = nullptr;
  std::uint32_t type_name_length_ = 0;
};

}  // namespace plx::storage
