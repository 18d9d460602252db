// Address texts of the download layer (see ip_address.h).
#include "net/transport/ip_address.h"

#include <cstring>

#include "framework/exceptions/exceptions.h"
#include "platform/network/network.h"
#include "platform/base/wide.h"

namespace plx::downloader {

namespace {

constexpr wchar_t k_winsock[] = L"ws2_32.dll";

FARPROC entry_point(const char* name) {
  HMODULE module = GetModuleHandleW(k_winsock);
  if (!module) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "GetModuleHandleW ({})", platform::to_utf8(k_winsock));
  }
  FARPROC function = GetProcAddress(module, name);
  if (!function) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetProcAddress ({})",
                            name);
  }
  return function;
}

// Runs `convert` between WSAStartup (1.1) and WSACleanup; false when Winsock does not start.
template <typename F>
bool with_winsock(F&& convert) {
  WSADATA data;
  if (WSAStartup(0x0101, &data) != 0) return false;
  const bool converted = convert();
  WSACleanup();
  return converted;
}

}  // namespace

InetNtopFunction GetInetNtop() {
  return reinterpret_cast<InetNtopFunction>(reinterpret_cast<void (*)()>(entry_point("inet_ntop")));
}
InetPtonFunction GetInetPton() {
  return reinterpret_cast<InetPtonFunction>(reinterpret_cast<void (*)()>(entry_point("inet_pton")));
}

std::string IpAddress::ToString() const {
  char buffer[65] = {};
  if (!valid()) return {};
  try {
    const InetNtopFunction ntop = GetInetNtop();
    if (bytes_.size() == 4) {
      ntop(AF_INET, bytes_.data(), buffer, 22);
    } else {
      ntop(AF_INET6, bytes_.data(), buffer, 65);
    }
    if (buffer[0] != '\0') return buffer;
  } catch (const exceptions::detail::base&) {
  }
  with_winsock([&] {
    SOCKADDR_STORAGE storage{};
    DWORD length = 0;
    if (bytes_.size() == 4) {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      std::memcpy(&a->sin_addr, bytes_.data(), 4);
      length = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      std::memcpy(&a->sin6_addr, bytes_.data(), 16);
      length = sizeof *a;
    }
    DWORD room = sizeof buffer;
    return WSAAddressToStringA(reinterpret_cast<sockaddr*>(&storage), length, nullptr, buffer, &room) == 0;
  });
  return buffer;
}

std::wstring IpAddress::ToWideString() const { return platform::from_utf8(ToString()); }

bool IpAddress::FromString(const std::string& given) {
  std::string text = given;
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  try {
    const InetPtonFunction pton = GetInetPton();
    std::uint8_t bytes[16];
    if (pton(AF_INET, text.c_str(), bytes) == 1) {
      bytes_.assign(bytes, bytes + 4);
      return true;
    }
    if (pton(AF_INET6, text.c_str(), bytes) == 1) {
      bytes_.assign(bytes, bytes + 16);
      return true;
    }
  } catch (const exceptions::detail::base&) {
  }
  return with_winsock([&] {
    SOCKADDR_STORAGE storage{};
    int length = 16;
    if (WSAStringToAddressA(text.data(), AF_INET, nullptr, reinterpret_cast<sockaddr*>(&storage), &length) == 0) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&a->sin_addr);
      bytes_.assign(b, b + 4);
      return true;
    }
    length = 28;
    if (WSAStringToAddressA(text.data(), AF_INET6, nullptr, reinterpret_cast<sockaddr*>(&storage), &length) == 0) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&a->sin6_addr);
      bytes_.assign(b, b + 16);
      return true;
    }
    return false;
  });
}

}  // namespace plx::downloader
