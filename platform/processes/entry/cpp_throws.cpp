// C++ throws as structured exceptions, as a Windows program's runtime raises them: every throw of the program
// (its own code, its libraries, the C++ library) first raises 0xE06D7363 to the vectored handlers on the throwing
// thread, before the unwinding starts, and an exception that nothing catches ends in the terminate handler,
// which raises it as an unhandled exception (the filter, then the end of the process with that code).
// The record: parameters 0x19930520, the thrown object and its std::type_info.
//
// Thread safety: any thread; the handlers run on the throwing thread.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include "platform/processes/detail/cpp_throws.h"
#include "platform/processes/detail/last_chance.h"
#include "platform/processes/structured_exceptions.h"

namespace {

using cxa_throw_function = void (*)(void*, std::type_info*, void (*)(void*));

std::atomic<cxa_throw_function> g_next_throw{nullptr};
std::terminate_handler g_previous_terminate = nullptr;

EXCEPTION_RECORD cpp_record(void* object, const std::type_info* type, void* address) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = plx::platform::detail::k_cpp_exception_code;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = address;
  record.NumberParameters = 3;
  record.ExceptionInformation[0] = plx::platform::detail::k_cpp_exception_magic;
  record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(object);
  record.ExceptionInformation[2] = reinterpret_cast<ULONG_PTR>(type);
  return record;
}

// libstdc++'s exception_ptr holds the address of the thrown object as its only member.
void* object_of(const std::exception_ptr& current) {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  return *reinterpret_cast<void* const*>(&current);
}

[[noreturn]] void raise_uncaught() {
  const std::exception_ptr current = std::current_exception();
  if (!current) {
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
  }
  const ULONG_PTR parameters[3] = {plx::platform::detail::k_cpp_exception_magic,
                                   reinterpret_cast<ULONG_PTR>(object_of(current)),
                                   reinterpret_cast<ULONG_PTR>(abi::__cxa_current_exception_type())};
  RaiseException(plx::platform::detail::k_cpp_exception_code, EXCEPTION_NONCONTINUABLE, 3, parameters);
  std::abort();  // a handler that continues the refusal as well: nothing is left to resume
}

}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  cxa_throw_function next = g_next_throw.load(std::memory_order_acquire);
  if (!next) {
    next = reinterpret_cast<cxa_throw_function>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!next) std::abort();
    g_next_throw.store(next, std::memory_order_release);
  }
  EXCEPTION_RECORD record = cpp_record(object, type, __builtin_return_address(0));
  CONTEXT context{};
  RtlCaptureContext(&context);
  EXCEPTION_POINTERS pointers{&record, &context};
  // A first chance only: whatever the handlers answer, the throw goes on to its catch.
  (void)plx::platform::detail::vectored_handlers_continue(pointers);
  next(object, type, destructor);
  __builtin_unreachable();
}

namespace plx::platform::detail {

void raise_uncaught_cpp_exceptions() { g_previous_terminate = std::set_terminate(&raise_uncaught); }

}  // namespace plx::platform::detail
