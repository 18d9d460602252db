// C++ throws as structured exceptions: the record every throw of a program raises first-chance, and the
// terminate handler that raises an uncaught one as unhandled (platform/processes/entry/cpp_throws.cpp, part of
// the program entry library).
//
// Thread safety: the terminate handler is set once, by the program entry before the program's own code runs.
#pragma once

#include "platform/base/types.h"

namespace plx::platform::detail {

inline constexpr DWORD k_cpp_exception_code = 0xE06D7363;
inline constexpr ULONG_PTR k_cpp_exception_magic = 0x19930520;

// Makes an exception that nothing catches end as the unhandled exception k_cpp_exception_code.
void raise_uncaught_cpp_exceptions();

}  // namespace plx::platform::detail
