// Fuzz target: the browser command line built from an arbitrary command, URL and profile (a family byte,
// then the three texts as UTF-8, separated by NUL bytes). The URL never reaches the line unencoded: a line is
// built only for an http or https URL and a profile without a double quote, the URL then adds no argument
// (the line splits as it does with a plain URL in its place) and stands in it encoded, free of blanks,
// quotes, backslashes and control characters. Nothing is started.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "ui/browser/browser_launch.h"
#include "ui/browser/browser_table.h"

namespace {

using namespace plx::ui::browser;

constexpr DWORD kFamilies[] = {k_family_legacy_edge, k_family_chrome, k_family_firefox, 0x800};

std::wstring next_text(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view text = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return plx::strings::to_wide_utf8(std::string(text));
}

int argument_count(const std::wstring& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  if (argv) LocalFree(argv);
  return count;
}

bool web_url(const std::wstring& url) {
  const auto starts = [&](std::wstring_view scheme) {
    return url.size() >= scheme.size() && plx::platform::iequals(std::wstring_view(url).substr(0, scheme.size()), scheme);
  };
  return starts(L"http://") || starts(L"https://");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const DWORD family = kFamilies[data[0] % 4];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::wstring command, url, profile;
  try {
    command = next_text(rest);
    url = next_text(rest);
    profile = next_text(rest);
  } catch (const std::exception&) {
    return 0;  // not UTF-8 text
  }
  const std::optional<std::wstring> line = BuildBrowserCommandLine(family, command, url, profile);
  const bool refused_profile = profile.find(L'"') != std::wstring::npos || (!profile.empty() && profile.back() == L'\\');
  if (!web_url(url) || refused_profile) {
    if (line) std::abort();
    return 0;
  }
  if (!line) std::abort();
  const std::wstring encoded = EncodeUrlForCommandLine(url);
  for (const wchar_t c : encoded) {
    if (c <= 0x20 || c == L'"' || c == L'\\' || c == 0x7F || (c >= 0x80 && c <= 0x9F)) std::abort();
  }
  const std::optional<std::wstring> plain = BuildBrowserCommandLine(family, command, L"http://x", profile);
  if (!plain || argument_count(*line) != argument_count(*plain)) std::abort();
  if (command.find(L"%1") != std::wstring::npos && line->find(encoded) == std::wstring::npos) std::abort();
  return 0;
}
