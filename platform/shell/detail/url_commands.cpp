/*
 * Looks up the command registered for a class's verb under HKEY_CLASSES_ROOT and fills a web URL
 * into it. web_url_command takes the text before the first colon as the class name, gets that
 * class's open command from class_verb_command and substitutes the URL there.
 */
#include "platform/shell/detail/url_commands.h"

#include <vector>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/registry/registry.h"

namespace plx::platform::detail {

std::wstring class_verb_command(const std::wstring& class_name, const std::wstring& verb) {
  const std::wstring key = class_name + L"\\shell\\" + verb + L"\\command";
  const DWORD flags = RRF_RT_REG_SZ;  // a REG_EXPAND_SZ value comes expanded, as REG_SZ
  for (int attempt = 0; attempt < 3; ++attempt) {  // the value may grow between the two reads
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
      return {};
    }
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1);
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS status = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, flags, nullptr, text.data(), &bytes);
    // The value outgrew the buffer after its size was asked, so the size is read again; a third
    // miss answers empty.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return {};
    return std::wstring(text.data());
  }
  return {};
}

bool web_url_command(const std::wstring& file, std::wstring& command) {
  command.clear();
  const std::size_t colon = file.find(L':');
  if (colon == std::wstring::npos) return false;
  const std::wstring scheme = file.substr(0, colon);
  if (!iequals(scheme, L"http") && !iequals(scheme, L"https")) return false;
  std::wstring url;
  for (const wchar_t c : file) url += c == L'"' ? std::wstring(L"%22") : std::wstring(1, c);
  const std::wstring pattern = class_verb_command(scheme, L"open");
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern.compare(at, 2, L"%1") == 0) {
      command += url;
      at += 2;
    } else {
      command += pattern[at++];
    }
  }
  return true;
}

}  // namespace plx::platform::detail
