// Test support: the remote-configuration request body as the service reads it: "data=", the three escapes
// undone, Base64 decoded, the message parsed. Empty optional when any step fails.
#pragma once

#include <optional>
#include <string>

#include "base/encoding/base64.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"

namespace plx::testing::corvil {

inline std::optional<com::dorad::ipm::ClientParameters> decode_request_body(const std::string& body) {
  if (body.rfind("data=", 0) != 0) return std::nullopt;
  std::wstring text;
  for (std::size_t i = 5; i < body.size(); ++i) {
    const std::string escape = body.substr(i, 3);
    if (escape == "%2B") {
      text += L'+';
    } else if (escape == "%2F") {
      text += L'/';
    } else if (escape == "%3D") {
      text += L'=';
    } else {
      text += static_cast<wchar_t>(static_cast<unsigned char>(body[i]));
      continue;
    }
    i += 2;
  }
  const std::vector<std::uint8_t> bytes = strings::Base64Decode(text);
  if (bytes.empty() && !text.empty()) return std::nullopt;
  com::dorad::ipm::ClientParameters message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return std::nullopt;
  return message;
}

}  // namespace plx::testing::corvil
