/*
 * Recovers a thrown C++ object from an exception record; the code, the parameter count and the
 * magic must match before parameter 2 is used as an address.
 */
#include "base/diagnostics/exception_records.h"

namespace plx::exceptions::detail {

std::exception_ptr cpp_exception_from_record(const EXCEPTION_POINTERS* pointers) noexcept {
  if (pointers == nullptr || pointers->ExceptionRecord == nullptr) return {};
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode != cpp_exception_code || record.NumberParameters != 3 ||
      record.ExceptionInformation[0] != cpp_exception_magic || record.ExceptionInformation[2] == 0) {
    return {};
  }
  // The copy shares ownership, so the object can outlive the raiser's pointer.
  return *reinterpret_cast<const std::exception_ptr*>(record.ExceptionInformation[2]);
}

}  // namespace plx::exceptions::detail
