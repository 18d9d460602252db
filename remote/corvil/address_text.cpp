// Address texts (see address_text.h).
#include "remote/corvil/address_text.h"

#include <cwchar>

namespace ip {

std::wstring format_ipv4_address(const std::array<std::uint8_t, 4>& address) {
  std::wstring text;
  for (std::size_t i = 0; i < 4; ++i) text += (i ? L"." : L"") + std::to_wstring(address[i]);
  return text;
}

std::wstring format_ipv6_address(const std::array<std::uint8_t, 16>& address) {
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < 8; ++i) groups[i] = (address[2 * i] << 8) | address[2 * i + 1];
  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0 &&
                      groups[5] == 0xffff;
  if (mapped) {
    return L"::ffff:" + format_ipv4_address({address[12], address[13], address[14], address[15]});
  }
  // The longest run of zero groups; the first of equal runs.
  std::size_t best_start = 8, best_length = 0;
  for (std::size_t i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::wstring text;
  wchar_t group[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      text += L"::";
      i += best_length - 1;
      continue;
    }
    if (!text.empty() && text.back() != L':') text += L':';
    std::swprintf(group, 8, L"%x", groups[i]);
    text += group;
  }
  return text;
}

}  // namespace ip
