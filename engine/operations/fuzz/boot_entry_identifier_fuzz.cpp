// Fuzz target: the boot entry identifier taken from arbitrary editor output. Whatever it finds is a brace pair
// of at most 100 characters that stands in the output, after one character at least, holds no blank or double
// quote, and is accepted again as the identifier read back from the registry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/operations/removal/boot_entry_identifier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  const auto identifier = plx::mervik::ParseNewBootEntryIdentifier(output);
  if (!identifier) return 0;
  const std::size_t at = output.find(*identifier);
  if (at == std::string_view::npos || at == 0 || identifier->size() > 100 || identifier->size() < 2 ||
      identifier->front() != '{' || identifier->back() != '}') {
    std::abort();
  }
  std::wstring wide;
  for (const char c : *identifier) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  if (!plx::mervik::IsBootEntryIdentifier(wide)) std::abort();
  return 0;
}
