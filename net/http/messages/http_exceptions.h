// The exceptions of the HTTP library. WinHttpException carries a message and a Windows error code; its text
// names the code and the system's English text of it. CertificatePinningFailed reports a server certificate
// that a check refused (12045 unless another code is given).
//
// Threading: values, safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "framework/exceptions/exceptions.h"

namespace plx::net {

// The message (or "WinHTTP failed."), then for a non-zero code " WinHTTP error code: <code>. '<text>'" with the
// code's text from winhttp.dll's message table, else the system's, else "Unknown error".
std::string WinHttpErrorText(const std::string& message, std::uint32_t code);

class WinHttpException : public exceptions::error {
 public:
  WinHttpException(const std::string& message, std::uint32_t code);
  std::uint32_t Win32Error() const noexcept { return static_cast<std::uint32_t>(code()); }
};

class CertificatePinningFailed : public exceptions::error {
 public:
  explicit CertificatePinningFailed(std::uint32_t code = 0);
};

}  // namespace plx::net
