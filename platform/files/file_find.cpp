// Directory searches over the host folder, with Windows' ordering (upper-cased names, "." and ".." first).
#include "platform/files/file_find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_reparse.h"
#include "platform/files/detail/file_resolve.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/security/file_security.h"

namespace plx::platform {

namespace {

// Pattern characters after Windows' rewriting: '<' is a '*' before a dot, '>' a '?', '"' a dot that may
// also match the end of the name.
constexpr wchar_t k_dos_star = 0xF001;
constexpr wchar_t k_dos_qm = 0xF002;
constexpr wchar_t k_dos_dot = 0xF003;

// Rewrites by looking one character ahead in the original pattern, not in the output. "*.txt"
// becomes k_dos_star followed by ".txt"; in "name.*" the dot becomes k_dos_dot and the star stays
// plain; a final dot, as in "name.", also becomes k_dos_dot.
std::wstring translate(std::wstring_view p) {
  std::wstring out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const wchar_t c = p[i];
    const wchar_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (c == L'?') {
      out.push_back(k_dos_qm);
    } else if (c == L'*' && next == L'.') {
      out.push_back(k_dos_star);
    } else if (c == L'.' && (next == L'?' || next == L'*' || next == 0)) {
      out.push_back(k_dos_dot);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Backtracking match of a rewritten pattern p against a name n. Both are views, so the strings
// behind them must outlive the matcher. memo has one cell for each pair of positions, ends
// included: -1 is undecided, 0 no match, 1 match. It keeps patterns with many stars from repeating
// work.
struct matcher {
  std::wstring_view p;
  std::wstring_view n;
  // npos when the name has no dot; k_dos_star may then run to the end of the name.
  std::size_t last_dot;
  std::vector<signed char> memo;

  // Tells whether the pattern from pi on matches the name from ni on, working out each pair once.
  // step recurses through here; the reference stays valid because memo is not resized meanwhile.
  bool at(std::size_t pi, std::size_t ni) {
    signed char& m = memo[pi * (n.size() + 1) + ni];
    if (m >= 0) return m;
    m = static_cast<signed char>(step(pi, ni));
    return m;
  }

  bool step(std::size_t pi, std::size_t ni) {
    // An exhausted pattern matches only an exhausted name.
    if (pi == p.size()) return ni == n.size();
    const wchar_t c = p[pi];
    if (c == L'*') {
      // k runs up to and including the name's length, so the star can also match nothing at the
      // very end.
      for (std::size_t k = ni; k <= n.size(); ++k)
        if (at(pi + 1, k)) return true;
      return false;
    }
    if (c == k_dos_star) {
      // Any run that does not swallow the name's last dot.
      for (std::size_t k = ni; k <= n.size(); ++k) {
        if (at(pi + 1, k)) return true;
        // The last dot itself was tried as the end of the run just above; going past it would
        // swallow it. For "*.txt" and "a.b.txt" the last dot is at 3, and the match is found
        // there, with ".txt" left on both sides.
        if (k < n.size() && k == last_dot) return false;
      }
      return false;
    }
    if (c == k_dos_qm) {
      if (ni == n.size() || n[ni] == L'.') {
        std::size_t q = pi;
        while (q < p.size() && p[q] == k_dos_qm) ++q;
        return at(q, ni);
      }
      return at(pi + 1, ni + 1);
    }
    if (c == k_dos_dot) {
      // At the end of the name the dot matches nothing, which lets "name.*" find "name".
      if (ni == n.size()) return at(pi + 1, ni);
      return n[ni] == L'.' && at(pi + 1, ni + 1);
    }
    return ni < n.size() && n[ni] == c && at(pi + 1, ni + 1);
  }
};

}  // namespace

bool match_file_pattern(std::wstring_view pattern, std::wstring_view name, bool case_sensitive) {
  // Answered up front so that "*.*" also covers names without a dot, in either case mode.
  if (pattern == L"*" || pattern == L"*.*") return true;
  // These must be named locals, since the matcher only views them. Case is dealt with here by
  // upper-casing both sides, and step then compares characters exactly.
  std::wstring p = translate(case_sensitive ? std::wstring(pattern) : upcase(pattern));
  std::wstring n = case_sensitive ? std::wstring(name) : upcase(name);
  matcher m{p, n, n.rfind(L'.'), std::vector<signed char>((p.size() + 1) * (n.size() + 1), -1)};
  return m.at(0, 0);
}

}  // namespace plx::platform

using namespace plx::platform;
using namespace plx::platform::detail;

namespace {

struct find_entry {
  std::wstring name;
  std::filesystem::path host;
  std::wstring key;  // the upper-cased name the search is ordered by
};

// One running search: the matching names are listed when it starts, and later calls walk that
// list. Files created afterwards do not show up, while the details of each entry are read only
// when it is handed out.
class find_object : public object {
 public:
  object_kind kind() const override { return object_kind::other; }
  std::vector<find_entry> entries;
  // Index of the first entry not yet handed out or skipped.
  std::size_t next = 0;
  bool basic = false;
  std::mutex lock;
};

// Reads the entry's current state from the host, without following links. False means it can no
// longer be examined, and the callers move on to the next one.
bool fill(const find_entry& e, WIN32_FIND_DATAW* d, bool basic) {
  std::memset(d, 0, sizeof(*d));
  struct stat st {};
  if (::lstat(e.host.c_str(), &st) != 0) return false;
  d->dwFileAttributes = path_attributes(e.host, st);
  if (d->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) d->dwReserved0 = reparse_tag_of(e.host);
  d->ftCreationTime = to_filetime(creation_time_path(e.host, st));
  d->ftLastAccessTime = to_filetime(filetime_from_timespec(st.st_atim));
  d->ftLastWriteTime = to_filetime(filetime_from_timespec(st.st_mtim));
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  // The size is split into two 32-bit halves: 5 GiB (5368709120 bytes) gives high 1 and low
  // 1073741824.
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  // Longer names are cut to MAX_PATH - 1 characters; the last place keeps the zero from the memset
  // as terminator.
  const std::size_t n = std::min<std::size_t>(e.name.size(), MAX_PATH - 1);
  std::copy_n(e.name.begin(), n, d->cFileName);
  (void)basic;  // no short names exist, so both levels leave cAlternateFileName empty
  return true;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

HANDLE WINAPI FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op,
                               LPVOID filter, DWORD flags) {
  if ((level != FindExInfoStandard && level != FindExInfoBasic) || !data || filter ||
      (op != FindExSearchNameMatch && op != FindExSearchLimitToDirectories) ||
      (flags & ~(FIND_FIRST_EX_CASE_SENSITIVE | FIND_FIRST_EX_LARGE_FETCH | FIND_FIRST_EX_ON_DISK_ENTRIES_ONLY))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (!pattern || !*pattern) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The last component is the pattern, taken as written: normalisation would drop a meaningful final dot.
  std::wstring text(pattern);
  const std::size_t sep = text.find_last_of(L"\\/");
  std::wstring spec = sep == std::wstring::npos ? text : text.substr(sep + 1);
  // The separator stays on the folder, so "C:\*" searches the root "C:\" and not "C:", which means
  // the current folder of that drive.
  std::wstring folder = sep == std::wstring::npos ? L"." : text.substr(0, sep + 1);
  // Without a separator a drive prefix still has to be split off: "C:*.txt" becomes folder "C:"
  // and pattern "*.txt".
  if (sep == std::wstring::npos && text.size() >= 2 && text[1] == L':') {
    folder = text.substr(0, 2);
    spec = text.substr(2);
  }
  // A name ending in a separator, such as "C:\dir\", leaves no pattern and finds nothing.
  if (spec.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  for (wchar_t c : spec) {
    if (c < 32 || c == L'|' || c == L':' || c == L'"') {
      SetLastError(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
  }
  resolved_path dir;
  DWORD rc = resolve_path(folder.c_str(), dir);
  if (rc != ERROR_SUCCESS || dir.parsed.kind != path_kind::drive) {
    SetLastError(rc == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : rc);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // stat follows links, so a link to a folder can be searched like the folder itself.
  if (!dir.host.exists || ::stat(dir.host.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The search opens the folder for listing: a folder whose descriptor denies it cannot be searched.
  if (const DWORD denied = check_file_access(dir.host.path, FILE_LIST_DIRECTORY, FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastError(denied);
    return INVALID_HANDLE_VALUE;
  }
  const bool case_sensitive = flags & FIND_FIRST_EX_CASE_SENSITIVE;
  auto obj = std::make_shared<find_object>();
  obj->basic = level == FindExInfoBasic;
  std::vector<find_entry> found;
  if (DIR* d = ::opendir(dir.host.path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::wstring name = from_utf8(e->d_name);
      const bool dots = name == L"." || name == L"..";
      if (dots && dir.parsed.full.size() <= 3) continue;  // a drive's root has no "." or ".."
      if (!match_file_pattern(spec, name, case_sensitive)) continue;
      found.push_back({name, dots ? dir.host.path : dir.host.path / e->d_name, upcase(name)});
    }
    ::closedir(d);
  }
  // The host lists names in no particular order. The dot entries go first, and "." precedes ".."
  // because its key is shorter.
  std::sort(found.begin(), found.end(), [](const find_entry& a, const find_entry& b) {
    const bool ad = a.name == L"." || a.name == L"..", bd = b.name == L"." || b.name == L"..";
    if (ad != bd) return ad;
    return a.key < b.key;
  });
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  obj->entries = std::move(found);
  auto* out = static_cast<WIN32_FIND_DATAW*>(data);
  while (obj->next < obj->entries.size() && !fill(obj->entries[obj->next], out, obj->basic)) ++obj->next;
  // Each match vanished between the listing and the reading of its details.
  if (obj->next == obj->entries.size()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The first entry is already in the caller's buffer, so FindNextFileW starts with the one after
  // it.
  ++obj->next;
  HANDLE h = insert_handle(obj);
  if (!h) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  return FindFirstFileExW(pattern, FindExInfoStandard, data, FindExSearchNameMatch, nullptr, 0);
}

BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  auto obj = lookup_handle_as<find_object>(find);
  if (!obj) return fail(ERROR_INVALID_HANDLE);
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  // Threads sharing a search handle take turns, so no entry is handed out twice.
  std::lock_guard<std::mutex> g(obj->lock);
  while (obj->next < obj->entries.size()) {
    // Entries removed since the search began are skipped.
    if (fill(obj->entries[obj->next++], data, obj->basic)) return TRUE;
  }
  // next stays at the end of the list, so further calls keep giving this same answer.
  return fail(ERROR_NO_MORE_FILES);
}

BOOL WINAPI FindClose(HANDLE find) {
  // The type is checked first, so a handle of another kind is refused here instead of being
  // closed.
  if (!lookup_handle_as<find_object>(find)) return fail(ERROR_INVALID_HANDLE);
  return remove_handle(find) ? TRUE : FALSE;
}
