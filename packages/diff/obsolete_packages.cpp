#include "packages/diff/obsolete_packages.h"

#include <cwctype>
#include <vector>

#include "base/files/file_operations.h"
#include "base/files/path_names.h"
#include "base/log/front_end.h"
#include "platform/file_find.h"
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
    const std::uint32_t number = LeadingHex(name.substr(prefix.size() + 1));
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
