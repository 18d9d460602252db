// Path text rules: absolute paths, the extended form, normalisation, roots and components.
#include "base/root/files/path_forms.h"

#include <cwchar>
#include <new>
#include <vector>

#include "base/root/queries/query_errors.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"

namespace plx::root {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool has_drive_prefix(const wchar_t* p) { return is_letter(p[0]) && p[1] == L':'; }
wchar_t fold(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// `p` begins with `word` (upper-case ASCII), compared without regard to case.
bool starts_with_word(const wchar_t* p, const wchar_t* word) {
  for (; *word; ++p, ++word) {
    if (fold(*p) != *word) return false;
  }
  return true;
}

// "\\?\" or "\\.\" (any separators): the extended or device prefix; 0 when there is none.
DWORD prefix_kind(const wchar_t* p) {
  if (!is_separator(p[0]) || !is_separator(p[1]) || !is_separator(p[3])) return 0;
  if (p[2] == L'?') return kRootExtended;
  if (p[2] == L'.') return kRootDevice;
  return 0;
}

// Length of the component starting at `p` (up to a separator or the end).
std::size_t component_length(const wchar_t* p) {
  std::size_t n = 0;
  while (p[n] && !is_separator(p[n])) ++n;
  return n;
}

// Skips a run of separators.
std::size_t skip_separators(const wchar_t* p, std::size_t at) {
  while (p[at] && is_separator(p[at])) ++at;
  return at;
}

// The server and, when present, the share after the two separators of a UNC form; sets kRootShare.
std::size_t server_and_share(const wchar_t* p, std::size_t at, DWORD& kinds) {
  at += component_length(p + at);
  if (is_separator(p[at]) && p[at + 1] && !is_separator(p[at + 1])) {
    kinds |= kRootShare;
    ++at;
    at += component_length(p + at);
  }
  return at;
}

// The root after an extended or device prefix of four characters.
std::size_t prefixed_root(const wchar_t* p, DWORD& kinds) {
  const wchar_t* rest = p + 4;
  if (starts_with_word(rest, L"UNC") && is_separator(rest[3])) {
    // The extended UNC form names a share by its form, even before the share's name is written.
    kinds |= kRootExtendedUnc | kRootShare;
    return server_and_share(p, 8, kinds);
  }
  if (starts_with_word(rest, L"VOLUME{")) {
    const wchar_t* close = std::wcschr(rest, L'}');
    if (close) {
      kinds |= kRootVolume;
      return static_cast<std::size_t>(close - p) + 1;
    }
  }
  if (has_drive_prefix(rest)) {
    kinds |= kRootDrive;
    return 6;
  }
  std::size_t at = 4;
  if (starts_with_word(p + at, L"GLOBALROOT") && is_separator(p[at + 10])) at = skip_separators(p, at + 10);
  if (starts_with_word(p + at, L"DEVICE") && is_separator(p[at + 6])) {
    at = skip_separators(p, at + 6);
    if (starts_with_word(p + at, L"FILEDISK") && is_separator(p[at + 8])) at = skip_separators(p, at + 8);
    kinds |= kRootNtDevice;
    return at + component_length(p + at);
  }
  return 4;
}

// The end of the region that normalisation may change: "|>" or a stream colon.
std::size_t region_end(const std::wstring& t, std::size_t from, bool drive) {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (t[i] == L'|' && i + 1 < t.size() && t[i + 1] == L'>') return i;
    if (t[i] == L':' && !(drive && i == from + 1)) return i;
  }
  return t.size();
}

// Normalises t[from, end): `unc` keeps "server\share" as the root that ".." never climbs over.
void normalize_region(std::wstring& t, std::size_t from, bool unc) {
  const bool drive = !unc && from + 1 < t.size() && is_letter(t[from]) && t[from + 1] == L':';
  const std::size_t end = region_end(t, from, drive);
  std::wstring region = t.substr(from, end - from);
  for (auto& c : region) {
    if (c == L'/') c = L'\\';
  }

  std::vector<std::wstring> parts;
  std::size_t i = 0;
  std::wstring root;
  if (drive) {
    root = region.substr(0, 2);
    i = 2;
  }
  auto next_part = [&](std::wstring& part) {
    while (i < region.size() && region[i] == L'\\') ++i;
    const std::size_t start = i;
    while (i < region.size() && region[i] != L'\\') ++i;
    part = region.substr(start, i - start);
  };
  if (unc) {
    // The server and the share are the root; dot segments there are names like any other.
    std::wstring server, share;
    next_part(server);
    root = server;
    if (i < region.size()) {
      next_part(share);
      if (!share.empty()) root += L"\\" + share;
    }
  }
  const bool leading = i < region.size() && region[i] == L'\\';
  const bool trailing = !region.empty() && region.back() == L'\\' && i < region.size();
  while (i < region.size()) {
    std::wstring part;
    next_part(part);
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }

  std::wstring out = root;
  if (leading || (unc && !parts.empty())) out += L'\\';
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += L'\\';
    out += parts[k];
  }
  if (trailing && !parts.empty()) out += L'\\';
  t.replace(from, end - from, out);
}

// Where the normalised part of `t` starts, and whether it is a UNC path.
std::size_t normalisation_start(const std::wstring& t, bool& unc) {
  unc = false;
  const wchar_t* p = t.c_str();
  if (prefix_kind(p)) {
    if (starts_with_word(p + 4, L"UNC") && is_separator(p[7])) {
      unc = true;
      return 8;
    }
    return 4;
  }
  if (is_separator(p[0]) && is_separator(p[1])) {
    unc = true;
    return 2;
  }
  return 0;
}

}  // namespace

bool IsAbsolutePath(const wchar_t* path) {
  if (!path) return false;
  if (is_separator(path[0]) && is_separator(path[1])) return path[2] != L'?' && path[2] != L'.';
  return has_drive_prefix(path) && is_separator(path[2]);
}

std::unique_ptr<wchar_t[]> MakeExtendedPath(const wchar_t* path) {
  if (!path) return nullptr;
  std::wstring out;
  bool unc = false;
  std::size_t from = 0;
  try {
    const bool literal = path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') &&
                         path[3] == L'\\';
    if (!literal && has_drive_prefix(path) && is_separator(path[2])) {
      out = std::wstring(L"\\\\?\\") + path;
      from = 4;
    } else if (!literal && is_separator(path[0]) && is_separator(path[1])) {
      out = std::wstring(L"\\\\?\\UNC") + (path + 1);
      out[7] = L'\\';
      from = 8;
      unc = true;
    } else {
      out = path;
      from = out.size();
    }
    if (from < out.size() || unc) normalize_region(out, from, unc);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::unique_ptr<wchar_t[]> result(new (std::nothrow) wchar_t[out.size() + 1]);
  if (result) std::wmemcpy(result.get(), out.c_str(), out.size() + 1);
  return result;
}

void NormalizePath(std::wstring& text) {
  bool unc = false;
  const std::size_t from = normalisation_start(text, unc);
  normalize_region(text, from, unc);
}

void NormalizePath(wchar_t* text) {
  if (!text) return;
  std::wstring copy(text);
  NormalizePath(copy);
  std::wmemcpy(text, copy.c_str(), copy.size() + 1);
}

DWORD ParsePathRoot(const wchar_t* path, PathRoot* root) {
  if (!path || !root) return k_error_bad_arguments;
  if (!*path) return ERROR_INVALID_NAME;
  DWORD kinds = 0;
  std::size_t length = 0;
  if (const DWORD prefix = prefix_kind(path)) {
    kinds = kRootAbsolute | prefix;
    length = prefixed_root(path, kinds);
  } else if (is_separator(path[0]) && is_separator(path[1]) && path[2] != L'?' && path[2] != L'.') {
    kinds = kRootAbsolute | kRootUnc;
    length = server_and_share(path, 2, kinds);
  } else if (has_drive_prefix(path)) {
    kinds = kRootDrive;
    if (!path[2] || is_separator(path[2])) kinds |= kRootAbsolute;
    length = 2;
  } else {
    length = component_length(path);
  }
  const wchar_t* rest = path + length;
  if (is_separator(*rest)) kinds |= kRootSeparatorFollows;
  for (; *rest; ++rest) {
    if (!is_separator(*rest)) {
      kinds |= kRootTextFollows;
      break;
    }
  }
  root->length = static_cast<DWORD>(length);
  root->kinds = kinds;
  return 0;
}

DWORD AppendPathComponent(std::wstring& path, const wchar_t* component) {
  if (!component) return 0;
  // Exactly one backslash between the parts, so that a folder at a drive root ("C:\\") joins cleanly.
  const bool path_ends = !path.empty() && path.back() == L'\\';
  const bool component_starts = component[0] == L'\\';
  if (!path.empty() && !path_ends && !component_starts) path += L'\\';
  path += (path_ends && component_starts) ? component + 1 : component;
  return 0;
}

DWORD RemoveLastComponent(std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == L'\\') --end;  // trailing backslashes are no component
  const std::size_t slash = path.rfind(L'\\', end == 0 ? 0 : end - 1);
  if (end == 0 || slash == std::wstring::npos) return ERROR_NO_MORE_ITEMS;
  std::size_t cut = slash;
  while (cut > 0 && path[cut - 1] == L'\\') --cut;
  if (cut >= path.size()) return ERROR_NO_MORE_ITEMS;
  path.resize(cut);
  return 0;
}

DWORD StripTrailingSeparators(std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  if (end == 0) {
    if (!path.empty()) path = L"\\";
    return 0;
  }
  path.resize(end);
  PathRoot root;
  if (ParsePathRoot(path.c_str(), &root) == 0 && root.length == path.size() &&
      (path.back() == L':' || path.back() == L'}')) {
    path += L'\\';
  }
  return 0;
}

DWORD GetFullPath(const wchar_t* path, std::wstring& full) {
  if (!path) return ERROR_INVALID_PARAMETER;
  full = path;
  if ((path[0] == L'\\' && path[1] == L'\\') || (has_drive_prefix(path) && is_separator(path[2]))) return 0;
  std::vector<wchar_t> buffer;
  DWORD size = MAX_PATH;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      buffer.assign(size, L'\0');
    } catch (const std::bad_alloc&) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    const DWORD n = GetFullPathNameW(path, size, buffer.data(), nullptr);
    if (n == 0) return GetLastError();
    if (n < size) {
      full.assign(buffer.data(), n);
      return 0;
    }
    size = n;
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

DWORD GetCurrentDirectory(std::wstring& directory) {
  std::vector<wchar_t> buffer;
  try {
    buffer.assign(32768, L'\0');
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0) return GetLastError();
  if (n >= buffer.size()) return ERROR_INSUFFICIENT_BUFFER;
  directory.assign(buffer.data(), n);
  return 0;
}

}  // namespace plx::root
