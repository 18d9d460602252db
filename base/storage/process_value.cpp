#include "base/storage/process_value.h"

#include <cstring>
#include <utility>

#include "base/storage/process_heap_allocator.h"
#include "platform/memory/memory.h"

namespace plx::storage {

namespace {

char* copy_text(HANDLE heap, std::string_view text) {
  if (text.empty()) return nullptr;
  auto* copy = static_cast<char*>(ProcessHeapAllocator(heap).Allocate(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace

ProcessValue::ProcessValue() noexcept : heap_(GetProcessHeap()) {}

ProcessValue::ProcessValue(void* value, std::string_view type_name)
    : value_(value),
      heap_(GetProcessHeap()),
      type_name_(copy_text(heap_, type_name)),
      type_name_length_(static_cast<std::uint32_t>(type_name.size())) {}

ProcessValue::ProcessValue(const ProcessValue& other)
    : value_(other.value_),
      heap_(other.heap_),
      type_name_(copy_text(other.heap_, {other.type_name(), other.type_name_length_})),
      type_name_length_(other.type_name_length_) {}

ProcessValue::ProcessValue(ProcessValue&& other) noexcept : heap_(other.heap_) { swap(other); }

ProcessValue& ProcessValue::operator=(const ProcessValue& other) {
  if (this != &other) {
    ProcessValue copy(other);
    swap(copy);
  }
  return *this;
}

ProcessValue& ProcessValue::operator=(ProcessValue&& other) noexcept {
  swap(other);
  return *this;
}

ProcessValue::~ProcessValue() { ProcessHeapAllocator(heap_).Free(type_name_); }

void ProcessValue::swap(ProcessValue& other) noexcept {
  std::swap(value_, other.value_);
  std::swap(heap_, other.heap_);
  std::swap(type_name_, other.type_name_);
  std::swap(type_name_length_, other.type_name_length_);
}

}  // namespace plx::storage
