// Fuzz target: page-command parsing over arbitrary text (read as UTF-8), the legacy rewrites included. A
// parsed command is either a sequence (no parts, no line feeds or tabs left) or parts that are never empty
// and begin with a known target, with no empty parameter key.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/strings/conversions.h"
#include "ui/commands/pxhtm_command.h"

namespace {

constexpr std::array<std::wstring_view, 8> kTargets{L"app", L"frame", L"behavior", L"shell_exec",
                                                    L"child_window", L"click_button", L"this_window", L"vps"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text =
      plx::strings::to_wide_utf8(std::string(reinterpret_cast<const char*>(data), size));
  const PxHtm_Command command(text.c_str(), nullptr, nullptr);
  if (command.compound) {
    if (!command.parts.empty() || command.text.find_first_of(L"\n\t") != std::wstring::npos) std::abort();
    return 0;
  }
  if (std::any_of(command.parts.begin(), command.parts.end(), [](const std::wstring& p) { return p.empty(); }))
    std::abort();
  if (!command.parts.empty() &&
      std::find(kTargets.begin(), kTargets.end(), command.parts.front()) == kTargets.end())
    std::abort();
  if (command.parameters.count(L"") != 0) std::abort();
  if ((command.GetNamePart() != nullptr) != (command.parts.size() > 1)) std::abort();
  return 0;
}
