// The check of the settings password the setup GUI asks for: against the stored hash property, else against
// the settings response file "plxResp.dat" (20 bytes: byte 0 bit 0 a password is set, bytes 4 to 19 the MD5
// a password must produce, unsalted or salted). Passwords are hashed over their UTF-16LE bytes.
//
// Fails closed: with the mask's password bit set, no stored hash and no usable response file, no password is
// accepted.
//
// Threading: pure functions but ReadResponseFile, which reads one file; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plx::mervik {

inline constexpr std::size_t kResponseFileSize = 20;

// What the check compares a password with.
struct PasswordCheckData {
  // "pxcfg://settings/Common/PasswordHash"; none when it could not be read.
  std::optional<std::wstring> stored_hash;
  // Bit 0 of "pxcfg://settings/Common/PasswordMask".
  bool mask_set = false;
  // The response file's bytes; none when it could not be read.
  std::optional<std::vector<std::uint8_t>> response;
};

bool IsSettingsPasswordAccepted(const PasswordCheckData& data, std::wstring_view password);

// Whether the response file says a password is set: exactly 20 bytes with bit 0 of byte 0.
bool ResponseFileSetsPassword(const std::optional<std::vector<std::uint8_t>>& response);

// Up to 21 bytes of the file (enough to tell a 20-byte file); none when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadResponseFile(const std::wstring& path);

}  // namespace plx::mervik
