/*
 * Carries a Windows exception across a C++ throw by copying its record and context into the
 * object, with pointers_ aimed at those copies. The guard swaps in a translator that throws such
 * an object.
 */
#include "framework/exceptions/structured_exception.h"

namespace plx::exceptions {

structured_exception::structured_exception(unsigned int code, const EXCEPTION_POINTERS* pointers) noexcept {
  copy_from(code, pointers);
}

structured_exception::structured_exception(const structured_exception& other) noexcept {
  // A memberwise copy would leave pointers_ aimed into the other object.
  copy_from(other.code_, other.exception_pointers());
}

structured_exception& structured_exception::operator=(const structured_exception& other) noexcept {
  if (this != &other) copy_from(other.code_, other.exception_pointers());
  return *this;
}

void structured_exception::copy_from(unsigned int code, const EXCEPTION_POINTERS* pointers) noexcept {
  code_ = code;
  record_ = {};
  context_ = {};
  pointers_ = {};
  // Without a record a context is dropped too, and exception_pointers() returns null.
  if (pointers == nullptr || pointers->ExceptionRecord == nullptr) return;
  record_ = *pointers->ExceptionRecord;
  record_.ExceptionRecord = nullptr;
  pointers_.ExceptionRecord = &record_;
  if (pointers->ContextRecord != nullptr) {
    context_ = *pointers->ContextRecord;
    pointers_.ContextRecord = &context_;
  }
}

void TranslateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers) {
  throw structured_exception(code, pointers);
}

ScopedSeTranslator::ScopedSeTranslator() noexcept
    : previous_(_set_se_translator(&TranslateStructuredException)) {}

// Puts back the translator found at construction, so nested guards must end in reverse order.
ScopedSeTranslator::~ScopedSeTranslator() { _set_se_translator(previous_); }

}  // namespace plx::exceptions
