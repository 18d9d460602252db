/*
 * Builds both texts from fixed-width pieces of binary input. A version is cut into 16-bit parts by
 * shifts. An address is first joined into eight big-endian groups, then scanned for the zero run
 * to shorten and for the IPv4-mapped prefix, and only then written out, since both findings steer
 * the writing loop.
 */
#include "base/helpers/text_forms.h"

#include <fmt/xchar.h>

namespace plx {

std::wstring FormatVersionQuad(std::uint64_t version) {
  return fmt::format(L"{}.{}.{}.{}", static_cast<std::uint16_t>(version >> 48),
                     static_cast<std::uint16_t>(version >> 32), static_cast<std::uint16_t>(version >> 16),
                     static_cast<std::uint16_t>(version));
}

namespace net {

void FormatIPv6(const std::uint8_t (&address)[16], wchar_t (&buffer)[ipv6_text_chars]) {
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (unsigned{address[2 * i]} << 8) | address[2 * i + 1];

  int run_start = -1, run_length = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // Strictly longer, so the earlier of two equal runs stays: in 1:0:0:2:0:0:3:4 the run at index
    // 1 is kept.
    if (j - i > run_length) {
      run_start = i;
      run_length = j - i;
    }
    i = j;
  }

  bool mapped = true;
  for (int i = 0; i < 10; ++i) mapped = mapped && address[i] == 0;
  mapped = mapped && address[10] == 0xFF && address[11] == 0xFF;

  std::wstring text;
  const int hex_groups = mapped ? 6 : 8;
  for (int i = 0; i < hex_groups; ++i) {
    if (i == run_start) {
      text += L"::";
      // The loop's own increment supplies the last step past the run.
      i += run_length - 1;
      continue;
    }
    // After "::" no further colon may follow, and the first group has none before it.
    if (!text.empty() && text.back() != L':') text += L':';
    text += fmt::format(L"{:x}", groups[i]);
  }
  if (mapped) {
    if (text.back() != L':') text += L':';
    text += fmt::format(L"{}.{}.{}.{}", address[12], address[13], address[14], address[15]);
  }
  if (text.size() + 1 > ipv6_text_chars) {
    buffer[0] = L'\0';
    return;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = L'\0';
}

}  // namespace net

}  // namespace plx
