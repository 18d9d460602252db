// An owning holder of any value with its deleter (`ScopedResource`), and `Sid`, the SID holder with its text
// conversions and account lookups. A Sid made from text is freed with LocalFree, one built from an
// authority with FreeSid, and a view of a SID owned elsewhere (inside a token information buffer) not at all.
//
// Thread safety: a holder belongs to one thread at a time; the functions themselves are free of state.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/security/security.h"

namespace plx::systools {

template <class T>
class ScopedResource {
 public:
  ScopedResource() = default;
  ScopedResource(T value, std::function<void(T)> deleter) : value_(std::move(value)), deleter_(std::move(deleter)) {}
  ~ScopedResource() {
    if (deleter_) deleter_(value_);
  }
  ScopedResource(ScopedResource&& other) noexcept
      : value_(std::move(other.value_)), deleter_(std::exchange(other.deleter_, nullptr)) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) {
      if (deleter_) deleter_(value_);
      value_ = std::move(other.value_);
      deleter_ = std::exchange(other.deleter_, nullptr);
    }
    return *this;
  }
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;

  const T& get() const { return value_; }

 private:
  T value_{};
  std::function<void(T)> deleter_;
};

class Sid : public ScopedResource<PSID> {
 public:
  // A view of a SID owned by someone else.
  explicit Sid(PSID borrowed) : ScopedResource<PSID>(borrowed, nullptr) {}

  static Sid FromString(const std::wstring& text);
  static Sid FromAuthority(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD first, DWORD second = 0);

  std::wstring ToString() const;
  // LocalSystem, LocalService or NetworkService.
  bool IsServiceAccount() const;
  // (user name, domain) on the local system.
  std::pair<std::wstring, std::wstring> LookupAccount() const;
  std::wstring GetAccountName() const;

 private:
  Sid(PSID owned, std::function<void(PSID)> deleter) : ScopedResource<PSID>(owned, std::move(deleter)) {}
};

}  // namespace plx::systools
