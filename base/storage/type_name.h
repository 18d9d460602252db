// The names under which value types are stored in the process-local storage. Values are matched by these
// texts across modules, so they are fixed constants, never the compiler's type information: every type stored
// in the storage needs an explicit specialisation here (or beside the type, in the header that declares it).
//
// Pure constants; no threading concerns.
#pragma once

#include <cstdint>

namespace plx::storage {

template <typename T>
struct type_name;  // deliberately undefined: a stored type without a name does not compile

template <>
struct type_name<bool> {
  static constexpr const char* value = "bool";
};

// DWORD, ULONG and the TLS index are this type.
template <>
struct type_name<std::uint32_t> {
  static constexpr const char* value = "unsigned long";
};

template <>
struct type_name<std::int32_t> {
  static constexpr const char* value = "long";
};

template <>
struct type_name<std::uint64_t> {
  static constexpr const char* value = "unsigned __int64";
};

template <>
struct type_name<void*> {
  static constexpr const char* value = "void *";
};

template <typename T>
inline constexpr const char* type_name_v = type_name<T>::value;

}  // namespace plx::storage
