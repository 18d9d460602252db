// An address of the download layer: 4 (IPv4) or 16 (IPv6) bytes in network order, without port or scope; any
// other length is no address. Text conversions go through Winsock's entry points of the loaded "ws2_32.dll"
// (inet_ntop, inet_pton), and through the older WSAAddressToStringA / WSAStringToAddressA where those are
// missing; they never throw.
//
// Threading: a value type; the lookups are stateless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace plx::downloader {

using InetNtopFunction = const char*(WINAPI*)(int family, const void* address, char* buffer, std::size_t size);
using InetPtonFunction = int(WINAPI*)(int family, const char* text, void* address);

// The entry points of the already loaded "ws2_32.dll", looked up on every call; plx::exceptions::error with the
// last error and "GetModuleHandleW (ws2_32.dll)" or "GetProcAddress (<name>)" when missing.
InetNtopFunction GetInetNtop();
InetPtonFunction GetInetPton();

class IpAddress {
 public:
  IpAddress() = default;
  explicit IpAddress(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Dotted IPv4 or IPv6 without brackets; empty when there is no address or it cannot be converted.
  std::string ToString() const;
  std::wstring ToWideString() const;
  // True, and the bytes replaced, for an IPv4 or IPv6 text (IPv6 optionally in brackets); else false with the
  // address unchanged.
  bool FromString(const std::string& text);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool valid() const { return bytes_.size() == 4 || bytes_.size() == 16; }
  bool operator==(const IpAddress&) const = default;
  // Ascending byte order.
  bool operator<(const IpAddress& other) const { return bytes_ < other.bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace plx::downloader
