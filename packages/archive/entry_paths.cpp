/*
 * Brings stored entry names into one backslash form, decides whether such a path stays below a
 * target, and compares and joins paths. The containment check splits at "\" alone, so it expects
 * the normalised form.
 */
#include "packages/archive/entry_paths.h"

#include <cwctype>

#include "packages/files/safe_names.h"

namespace plx::packers {

namespace {

wchar_t FoldForPath(wchar_t c) { return c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c)); }

}  // namespace

std::wstring NormalizeEntryPath(std::wstring_view name, bool directory) {
  std::wstring path(name);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (directory) {
    // An empty folder name becomes "\", which IsContainedEntryPath refuses.
    if (path.empty() || path.back() != L'\\') path += L'\\';
  } else {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
  }
  return path;
}

bool IsContainedEntryPath(std::wstring_view path) {
  // Only one trailing separator is dropped, so a doubled one still leaves an empty last part to be
  // judged.
  if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(L'\\', start);
    const std::wstring_view part = path.substr(start, end == std::wstring_view::npos ? end : end - start);
    if (!mervik::IsSafeFileName(part)) return false;
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

bool SameEntryPath(std::wstring_view first, std::wstring_view second) {
  // Folding maps one character to one, so paths of different lengths cannot match.
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (FoldForPath(first[i]) != FoldForPath(second[i])) return false;
  }
  return true;
}

std::wstring JoinEntryPath(const std::wstring& folder, std::wstring_view relative) {
  std::wstring joined = folder;
  // An empty folder gets no separator, which would turn a relative path into a rooted one.
  if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/') joined += L'\\';
  joined += relative;
  return joined;
}

}  // namespace plx::packers
