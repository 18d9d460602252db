// Conversion of an exception record back into the C++ object that is being thrown, for exception filters
// that keep the exception escaping through them (lifetime singletons, the event-routing layers).
//
// A record carries a thrown C++ object when its code is `cpp_exception_code`, it has three parameters and
// parameter 0 is `cpp_exception_magic`; parameter 1 is the object's address and parameter 2 its throw
// information. This build's runtime raises no such records for a `throw`: code that wants a thrown object
// to be seen by a filter raises the record itself, with parameter 2 set to the address of a
// `std::exception_ptr` that holds the object (and that lives as long as the filter may run). Every other
// record (hardware faults, reports, other software exceptions) yields an empty pointer.
//
// Thread safety: a pure function of the record; call it on the thread that owns the record.
#pragma once

#include <exception>

#include "platform/processes/structured_exceptions.h"

namespace plx::exceptions::detail {

constexpr DWORD cpp_exception_code = 0xE06D7363;
constexpr ULONG_PTR cpp_exception_magic = 0x19930520;

// A copy of the exception pointer the record refers to, or an empty one.
std::exception_ptr cpp_exception_from_record(const EXCEPTION_POINTERS* pointers) noexcept;

}  // namespace plx::exceptions::detail
