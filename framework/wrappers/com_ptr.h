// Scope owners of COM resources: com_ptr releases an interface pointer, bstr frees a BSTR text.
//
// Thread safety: one owner uses an object; the interfaces themselves say what their threads may do.
#pragma once

#include <string>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "platform/com/com_objects.h"

namespace plx::wrappers {

template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  ~com_ptr() { reset(); }
  com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;

  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Where a call stores a new reference (any reference still held is released first).
  T** out() {
    reset();
    return &p_;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // Hands the reference over to the caller.
  T* detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

class bstr {
 public:
  bstr() = default;
  // Raises plx::exceptions::error with E_OUTOFMEMORY when the text cannot be allocated.
  explicit bstr(const wchar_t* text) : p_(SysAllocString(text)) {
    if (text && !p_) throw exceptions::error(static_cast<int>(E_OUTOFMEMORY), "SysAllocString");
  }
  explicit bstr(const std::wstring& text) : bstr(text.c_str()) {}
  ~bstr() { SysFreeString(p_); }
  bstr(const bstr&) = delete;
  bstr& operator=(const bstr&) = delete;

  BSTR get() const { return p_; }
  BSTR* out() {
    SysFreeString(std::exchange(p_, nullptr));
    return &p_;
  }
  std::wstring text() const { return p_ ? std::wstring(p_) : std::wstring(); }

 private:
  BSTR p_ = nullptr;
};

}  // namespace plx::wrappers
