#include "net/http/resolution/ip_address_text.h"

#include "framework/exceptions/exceptions.h"
#include "platform/network/network.h"
#include "platform/windows.h"

namespace plx::net {

std::wstring IpAddressToText(const std::vector<std::uint8_t>& address) {
  if (address.size() != 4 && address.size() != 16) throw exceptions::error("failure");
  wchar_t text[64] = {};
  if (!InetNtopW(address.size() == 4 ? AF_INET : AF_INET6, address.data(), text, 64)) {
    throw exceptions::error("failure");
  }
  return text;
}

}  // namespace plx::net
