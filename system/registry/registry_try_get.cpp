#include "system/registry/registry_try_get.h"

#include <exception>

namespace plx::registry {
namespace {

template <class Read>
bool answer(Read&& read) {
  try {
    read();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool try_get_dword(const key_vessel& key, DWORD& out, const wchar_t* value_name) {
  return answer([&] { out = key.query_dword(value_name); });
}

bool try_get_qword(const key_vessel& key, std::uint64_t& out, const wchar_t* value_name) {
  return answer([&] { out = key.query_qword(value_name); });
}

bool TryGetStringValue(const key_vessel& key, std::wstring& out, const wchar_t* value_name) {
  return answer([&] { out = key.query_string(value_name); });
}

DWORD get_dword_or_default(DWORD default_value, const key_vessel& key, const wchar_t* value_name) {
  DWORD value = 0;
  return try_get_dword(key, value, value_name) ? value : default_value;
}

key<> OpenKeyCopy(key_path path) { return key_vessel::from_path(path).open(KEY_QUERY_VALUE); }

bool value_ref::try_get_dword(DWORD& out) const {
  return registry::try_get_dword(key_vessel(key_.get(), false), out, name_.c_str());
}

bool value_ref::try_get_qword(std::uint64_t& out) const {
  return registry::try_get_qword(key_vessel(key_.get(), false), out, name_.c_str());
}

DWORD value_ref::get_dword_or(DWORD default_value) const {
  DWORD value = 0;
  return try_get_dword(value) ? value : default_value;
}

}  // namespace plx::registry
