// Fuzz target: the machine's reader of stored firewall rules over arbitrary text. What it accepts writes back
// into a text that reads as the same rule.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/network/firewall/firewall_rules.h"
#include "platform/base/wide.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plx::platform::decode_firewall_rule;
  using plx::platform::encode_firewall_rule;
  const auto rule = decode_firewall_rule(plx::platform::from_utf16le(data, size));
  if (!rule) return 0;
  const std::wstring text = encode_firewall_rule(*rule);
  const auto again = decode_firewall_rule(text);
  if (!again || encode_firewall_rule(*again) != text) std::abort();
  return 0;
}
