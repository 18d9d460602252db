// Windows exceptions as C++ exceptions, around calls that raise them instead of returning errors (the local
// RPC client calls).
//
// While a `ScopedSeTranslator` is alive, a software exception raised on its thread (RaiseException) that
// no vectored handler continues reaches the caller as a thrown `structured_exception` carrying its code.
// Processor faults (a real access violation, an illegal instruction) are not translated in this build;
// they end the process as an unhandled exception would.
//
// A `structured_exception` keeps copies of the record and the context it was built from: the originals
// live in frames that the throw unwinds. The chained record of the copy (ExceptionRecord) is not followed.
//
// Thread safety: the translator is per thread; a guard is installed and removed on one thread, for one
// protected call. Exceptions are values.
#pragma once

#include "platform/processes/structured_exceptions.h"

namespace plx::exceptions {

// Not a std::exception: handlers catch it by reference and decide by its code.
class structured_exception {
 public:
  structured_exception(unsigned int code, const EXCEPTION_POINTERS* pointers) noexcept;
  structured_exception(const structured_exception& other) noexcept;
  structured_exception& operator=(const structured_exception& other) noexcept;

  unsigned int code() const noexcept { return code_; }
  // The record and context of the fault (null when it was built without them).
  const EXCEPTION_POINTERS* exception_pointers() const noexcept {
    return pointers_.ExceptionRecord != nullptr ? &pointers_ : nullptr;
  }

 private:
  void copy_from(unsigned int code, const EXCEPTION_POINTERS* pointers) noexcept;

  unsigned int code_ = 0;
  EXCEPTION_RECORD record_{};
  CONTEXT context_{};
  EXCEPTION_POINTERS pointers_{};
};

// Throws structured_exception(code, pointers). The translator that ScopedSeTranslator installs.
[[noreturn]] void TranslateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers);

class ScopedSeTranslator {
 public:
  ScopedSeTranslator() noexcept;
  ~ScopedSeTranslator();
  ScopedSeTranslator(const ScopedSeTranslator&) = delete;
  ScopedSeTranslator& operator=(const ScopedSeTranslator&) = delete;

 private:
  _se_translator_function previous_;
};

}  // namespace plx::exceptions
