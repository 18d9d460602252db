// Reads through key objects that answer false (or a default) instead of raising, and the value reference
// those are offered on: an opened key and a value name.
//
// Thread safety: stateless functions; a value reference is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/registry/key.h"

namespace plx::registry {

// Each catches every standard exception (the registry exceptions included) and answers false; `out` is
// written only on success.
bool try_get_dword(const key_vessel& key, DWORD& out, const wchar_t* value_name);
bool try_get_qword(const key_vessel& key, std::uint64_t& out, const wchar_t* value_name);
bool TryGetStringValue(const key_vessel& key, std::wstring& out, const wchar_t* value_name);
DWORD get_dword_or_default(DWORD default_value, const key_vessel& key, const wchar_t* value_name);

// A path-kind copy of the description opened with KEY_QUERY_VALUE.
key<> OpenKeyCopy(key_path path);

// An opened key and a value name. Built from a key returned by key_vessel::open, whose handle it uses without
// taking ownership; it closes only a handle it owns.
class value_ref {
 public:
  template <REGSAM Access>
  value_ref(const key<Access>& opened, const wchar_t* name, std::size_t length)
      : key_(opened.get(), false), name_(name, length) {}

  bool try_get_dword(DWORD& out) const;
  bool try_get_qword(std::uint64_t& out) const;
  DWORD get_dword_or(DWORD default_value) const;

  HKEY handle() const noexcept { return key_.get(); }
  const std::wstring& name() const noexcept { return name_; }

 private:
  key<> key_;
  std::wstring name_;
};

}  // namespace plx::registry
