#include "packages/diff/obsolete_packages.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "platform/files/file_find.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

const log::LogSite kRemovedSite("supp", "D1FF0C01", __LINE__);

// The pattern buffer of the search holds 261 characters with its terminator.
constexpr std::size_t kPatternBuffer = 261;

// The hexadecimal number at the start of `text`, up to its first non-hex character; saturates at 32 bits.
std::uint32_t LeadingHex(const std::wstring& text) {
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (!std::iswxdigit(c)) break;
    const unsigned digit = c <= L'9' ? unsigned(c - L'0') : unsigned(std::towlower(c) - L'a' + 10);
    value = value * 16 + digit;
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFF;
  }
  return std::uint32_t(value);
}

bool IsHexRun(std::wstring_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; });
}

// True for the part of a name after "prefix-" that is a version: "V.vpx", or a diff's "V-W.vpx", V and W
// hexadecimal. Anything else ("lang.vpx" of a sibling "prefix-lang") names another package.
bool IsVersionSuffix(const std::wstring& rest) {
  constexpr std::wstring_view kExtension = L".vpx";
  if (rest.size() <= kExtension.size()) return false;
  std::wstring_view stem(rest.data(), rest.size() - kExtension.size());
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    if (static_cast<wchar_t>(std::towlower(rest[stem.size() + i])) != kExtension[i]) return false;
  }
  const std::size_t dash = stem.find(L'-');
  if (dash == std::wstring_view::npos) return IsHexRun(stem);
  return IsHexRun(stem.substr(0, dash)) && IsHexRun(stem.substr(dash + 1));
}

}  // namespace

bool DeleteObsoletePackages(const std::wstring& folder, const std::wstring& prefix, std::uint32_t current,
                            bool remove_newer, std::uint32_t keep) {
  const std::wstring pattern = prefix + L"-*.vpx";
  if (pattern.size() >= kPatternBuffer) return false;
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(files::combine_path(folder, pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);

  bool deleted = false;
  for (const std::wstring& name : names) {
    // A diff "prefix-a-b.vpx" is judged by a.
    const std::wstring rest = name.substr(prefix.size() + 1);
    if (!IsVersionSuffix(rest)) continue;
    const std::uint32_t number = LeadingHex(rest);
    const bool obsolete = number < current || (remove_newer && number > current);
    if ((keep == kKeepNoVersion || number != keep) && obsolete &&
        files::delete_file(files::combine_path(folder, name), 1)) {
      log::Info(kRemovedSite, L"DeleteObsoletePackages: Removed {}", name);
      deleted = true;
    }
  }
  return deleted;
}

bool DeletePartObsoletePackages(const std::wstring& folder, const std::wstring& part, std::uint32_t current,
                                bool remove_newer, std::uint32_t keep) {
  return DeleteObsoletePackages(folder, L"part-" + part, current, remove_newer, keep);
}

std::wstring JoinWithUnderscore(const std::wstring& name, const std::wstring& suffix) { return name + L"_" + suffix; }

}  // namespace plx::mervik
