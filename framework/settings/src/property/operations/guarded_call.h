// The guard of the settings operations: a body's framework exception becomes its code and any other standard
// exception -1, each with one error line carrying the operation's message; codes the body returns pass. Also
// the argument check and the buffer copy the operations share.
//
// Threading: runs on the caller's thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"

namespace plx::settings {

template <class F>
std::int32_t GuardedCall(const char* message, F&& body) {
  const log::LogSite site("settings", "8E4C0118", __LINE__);
  try {
    return body();
  } catch (const exceptions::detail::base& error) {
    log::Error(site, error, message);
    return error.code();
  } catch (const std::exception& error) {
    log::Error(site, error, message);
    return -1;
  }
}

// A null argument of an operation: property_error 87.
inline void require(const void* argument) {
  if (!argument) throw exceptions::property_error(87, "Invalid parameter");
}

// Copies min(length, size - 1) characters and a NUL; 122 when the text does not fit (the buffer then holds it
// cut) or the size is 0, else 0.
std::int32_t CopyTextToBuffer(const std::wstring& text, wchar_t* buffer, std::size_t size);
// The same, throwing property_error 122 where that answers 122.
void CopyToBuffer(const std::wstring& text, wchar_t* buffer, std::size_t size);

}  // namespace plx::settings
