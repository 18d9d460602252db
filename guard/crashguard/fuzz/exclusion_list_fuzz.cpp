// Fuzz target: the reader of the process watcher's exclusion list, over any stored text (wide characters from
// the input's bytes, a module name after the last "|"). An empty name is never listed, the name's letter case
// does not matter, and a name added as an item is listed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

#include "guard/crashguard/watcher_exclusion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring list;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    list.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  }
  const std::size_t split = list.rfind(L'|');
  const std::wstring name = split == std::wstring::npos ? std::wstring(L"setup.exe") : list.substr(split + 1);
  if (split != std::wstring::npos) list.resize(split);
  const bool listed = plx::crashguard::ListedInExclusions(list, name);
  if (name.empty() && listed) std::abort();
  // Letter case of the name does not matter, and a name added to the list is listed.
  std::wstring lower = name;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  if (plx::crashguard::ListedInExclusions(list, lower) != listed) std::abort();
  if (!name.empty() && name.find(L';') == std::wstring::npos &&
      !plx::crashguard::ListedInExclusions(list + L";" + name, name)) {
    std::abort();
  }
  return 0;
}
