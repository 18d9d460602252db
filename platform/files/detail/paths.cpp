/*
 * Turns Windows path text into a normalised drive path, then into a host path, and back again.
 * Parsing works on text alone, apart from reading the current directory, and sorts the input into
 * drive paths, devices and UNC names. Resolution takes the parsed result, maps the drive to its
 * root folder and looks on the host, trying the exact spelling before any case-insensitive lookup.
 * The current directory is one string for the whole process, read and replaced under a mutex.
 */
#include "platform/files/detail/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/files/detail/folder_index.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

constexpr std::size_t k_max_literal_path = 32767;
constexpr std::size_t k_max_component = 255;

bool is_sep(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t upper_drive(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// Keeps empty pieces, so the result has at least one element and a trailing separator shows as an
// empty last one: "a\b\" gives "a", "b" and "". The literal branch of parse_path relies on this
// when it calls back().
std::vector<std::wstring> split(std::wstring_view text, bool slash_is_separator) {
  std::vector<std::wstring> parts;
  std::wstring cur;
  for (wchar_t c : text) {
    if (c == L'\\' || (slash_is_separator && c == L'/')) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

bool valid_component(const std::wstring& c, bool allow_wildcards, bool literal) {
  for (wchar_t ch : c) {
    if (ch < 32) return false;
    // Must come before the reserved-character test, which would refuse these same five characters.
    if ((ch == L'*' || ch == L'?' || ch == L'<' || ch == L'>' || ch == L'"') && allow_wildcards) continue;
    if (is_reserved_name_char(ch)) return false;
    // Literal paths are split at backslashes only, so a '/' can still be inside a component here.
    if (literal && ch == L'/') return false;
  }
  return true;
}

// Guards the string behind cwd_storage(), which hands out a bare reference: hold the lock for as
// long as that reference is used.
std::mutex g_cwd_lock;
std::wstring& cwd_storage() {
  // Created on first use and never destroyed, so it stays usable while the process exits.
  static auto* s = [] {
    auto* v = new std::wstring(L"C:\\");
    if (const char* env = std::getenv("DORAD_CURRENT_DIRECTORY"); env && *env) *v = from_utf8(env);
    return v;
  }();
  return *s;
}

// Components of a normalised absolute path "X:\a\b" after the drive.
std::vector<std::wstring> components_of(const std::wstring& full) {
  std::vector<std::wstring> out;
  // "X:\" takes three characters, so a drive's root has no components.
  if (full.size() <= 3) return out;
  for (auto& part : split(std::wstring_view(full).substr(3), false)) {
    if (!part.empty()) out.push_back(std::move(part));
  }
  return out;
}

}  // namespace

bool is_reserved_name_char(wchar_t c) {
  return c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' || c == L'*';
}

bool is_reserved_device_name(std::wstring_view component) {
  // Only the text before the first period counts, without trailing spaces and in any case: "nul
  // .txt" is compared as "NUL".
  std::wstring base(component.substr(0, component.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  base = upcase(base);
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
    const wchar_t d = base[3];
    // The superscript digits one, two and three count as port numbers too; COM0 does not match.
    return (d >= L'1' && d <= L'9') || d == L'\u00b9' || d == L'\u00b2' || d == L'\u00b3';
  }
  return false;
}

DWORD parse_path(std::wstring_view in, parsed_path& out, bool allow_wildcards) {
  // Fields may already be set when a later rule fails, so `out` is complete only with
  // ERROR_SUCCESS.
  out = parsed_path{};
  if (in.empty()) return ERROR_PATH_NOT_FOUND;

  // "\\?\" and "\??\": literal paths, passed through without normalisation.
  if (in.size() >= 4 && in[0] == L'\\' && ((in[1] == L'\\' && in[2] == L'?') || (in[1] == L'?' && in[2] == L'?')) &&
      in[3] == L'\\') {
    std::wstring_view rest = in.substr(4);
    if (rest.size() > k_max_literal_path) return ERROR_FILENAME_EXCED_RANGE;
    // "\\?\Volume{...}" without a trailing backslash names the volume device itself.
    if (rest.size() > 7 && iequals(rest.substr(0, 7), L"Volume{") && rest.back() == L'}' &&
        rest.find_first_of(L"\\/") == std::wstring_view::npos) {
      out.kind = path_kind::device;
      out.device_name = std::wstring(rest);
      out.full = L"\\\\?\\" + out.device_name;
      return ERROR_SUCCESS;
    }
    if (rest.size() >= 4 && iequals(rest.substr(0, 4), L"UNC\\")) return ERROR_BAD_NETPATH;
    if (rest.size() < 2 || !is_drive_letter(rest[0]) || rest[1] != L':') return ERROR_INVALID_NAME;
    out.literal = true;
    out.drive = upper_drive(rest[0]);
    // "C:" and "C:\" both give the drive's root, while "C:name" is refused: a literal path is not
    // resolved against the current directory.
    if (rest.size() > 2 && rest[2] != L'\\') return ERROR_INVALID_NAME;
    std::wstring full = std::wstring(1, out.drive) + L":\\";
    if (rest.size() > 3) {
      auto parts = split(rest.substr(3), false);
      // Dropping the one empty piece of a trailing backslash leaves the loop to refuse doubled
      // ones: "a\" passes as "a", but "a\\" still holds an empty piece and fails.
      out.trailing_separator = parts.back().empty();
      if (out.trailing_separator) parts.pop_back();
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& p = parts[i];
        if (p.empty() || p == L"." || p == L"..") return ERROR_INVALID_NAME;
        if (p.size() > k_max_component) return ERROR_FILENAME_EXCED_RANGE;
        if (!valid_component(p, allow_wildcards && i + 1 == parts.size(), true)) return ERROR_INVALID_NAME;
        if (i) full.push_back(L'\\');
        full += p;
      }
    }
    out.full = std::move(full);
    return ERROR_SUCCESS;
  }

  std::wstring_view rest = in;
  std::wstring base;  // absolute prefix to resolve a relative path against
  bool device_namespace = false;
  if (in.size() >= 2 && is_sep(in[0]) && is_sep(in[1])) {
    // The '?' form arrives here only when it is written with a forward slash somewhere, as in
    // "//?/C:/a"; the all-backslash spelling was handled as literal above.
    if (in.size() >= 4 && (in[2] == L'.' || in[2] == L'?') && is_sep(in[3])) {
      device_namespace = true;
      rest = in.substr(4);
      // Only a drive letter with a colon, alone or followed by a separator, goes on as a drive;
      // anything else, such as "\\.\pipe\x", is kept whole as a device name.
      if (!(rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == L':' && (rest.size() == 2 || is_sep(rest[2])))) {
        if (rest.empty()) return ERROR_PATH_NOT_FOUND;
        out.kind = path_kind::device;
        out.device_name = std::wstring(rest);
        for (auto& c : out.device_name) c = c == L'/' ? L'\\' : c;
        out.full = L"\\\\.\\" + out.device_name;
        return ERROR_SUCCESS;
      }
      if (rest.size() == 2) {  // "\\.\C:" names the volume itself
        out.kind = path_kind::device;
        out.drive = upper_drive(rest[0]);
        out.device_name = std::wstring(1, out.drive) + L":";
        out.full = L"\\\\.\\" + out.device_name;
        return ERROR_SUCCESS;
      }
    } else {
      out.kind = path_kind::unc;
      return ERROR_BAD_NETPATH;
    }
  }

  if (rest.size() >= 3 && is_drive_letter(rest[0]) && rest[1] == L':' && is_sep(rest[2])) {
    // The common absolute form needs no current directory.
    out.drive = upper_drive(rest[0]);
    base = std::wstring(1, out.drive) + L":\\";
    rest = rest.substr(3);
  } else if (const std::wstring cwd = current_directory();
             rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == L':') {
    // "C:name": relative to the current directory when it is on that drive, else to the drive's root.
    out.drive = upper_drive(rest[0]);
    // With C:\work as the current directory, "C:x" resolves to C:\work\x and "D:x" to D:\x.
    base = (upper_drive(cwd[0]) == out.drive) ? cwd : std::wstring(1, out.drive) + L":\\";
    rest = rest.substr(2);
  } else if (!device_namespace && !rest.empty() && is_sep(rest[0])) {
    // A leading separator without a drive means the root of the current directory's drive.
    out.drive = upper_drive(cwd[0]);
    base = std::wstring(1, out.drive) + L":\\";
    rest = rest.substr(1);
  } else {
    out.drive = upper_drive(cwd[0]);
    base = cwd;
  }

  // The base and the given segments share one stack, so ".." can climb out of the current
  // directory but stops at the drive's root: "..\..\a" from C:\work gives C:\a.
  std::vector<std::wstring> stack = components_of(base);
  auto parts = split(rest, true);
  out.trailing_separator = !rest.empty() && is_sep(rest.back());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::wstring& p = parts[i];
    // After a trailing separator the last piece is the empty one, so "a \" keeps its space where
    // "a " loses it.
    const bool last = i + 1 == parts.size();
    if (p.empty() || p == L".") continue;
    if (p == L"..") {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    // A segment ending in one period loses it; the last segment loses all trailing periods and spaces.
    if (p.size() >= 2 && p.back() == L'.' && p[p.size() - 2] != L'.') p.pop_back();
    if (last) {
      while (!p.empty() && (p.back() == L'.' || p.back() == L' ')) p.pop_back();
      // A last segment of periods or spaces alone, such as "...", vanishes and the path names its
      // folder.
      if (p.empty()) continue;
    }
    // Measured after trimming, so dropped periods and spaces do not count towards the limit.
    if (p.size() > k_max_component) return ERROR_FILENAME_EXCED_RANGE;
    if (!valid_component(p, allow_wildcards && last, false)) return ERROR_INVALID_NAME;
    stack.push_back(std::move(p));
  }

  // Only the last component is tested, whatever folder precedes it: C:\dir\nul.txt becomes the
  // device NUL. Paths given through the device namespace skip this and stay files.
  if (!stack.empty() && !device_namespace && is_reserved_device_name(stack.back())) {
    std::wstring name = upcase(stack.back().substr(0, stack.back().find(L'.')));
    while (!name.empty() && name.back() == L' ') name.pop_back();
    out.kind = path_kind::device;
    out.device_name = name;
    out.full = L"\\\\.\\" + name;
    return ERROR_SUCCESS;
  }

  std::wstring full = std::wstring(1, out.drive) + L":\\";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i) full.push_back(L'\\');
    full += stack[i];
  }
  // MAX_PATH includes the terminating null, so 259 units is the longest path accepted. Literal
  // paths returned earlier and are not held to this limit.
  if (utf16_length(full) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  out.full = std::move(full);
  return ERROR_SUCCESS;
}

// A missing name is not an error: the result is ERROR_SUCCESS with `exists` false, `path` telling
// where the name would be, and `parent_exists` true only when nothing but the last name is
// missing.
DWORD resolve_host_path(const parsed_path& parsed, host_path& out) {
  out = host_path{};
  if (parsed.kind == path_kind::unc) return ERROR_BAD_NETPATH;
  if (parsed.kind == path_kind::device) return ERROR_FILE_NOT_FOUND;
  const machine& m = current_machine();
  bool has_drive = false;
  for (wchar_t d : m.profile().drives) has_drive = has_drive || upper_drive(d) == parsed.drive;
  if (!has_drive) return ERROR_PATH_NOT_FOUND;
  const std::filesystem::path root = m.drive_root(parsed.drive);
  struct stat st {};
  const bool below_root = parsed.full.size() > 3;

  // Fast path: the name exists exactly as given (so does the drive's root folder). The normalised path has
  // no empty component and no '/' inside one, so its host form is the drive's root and the rest as one text.
  std::string exact = root.native();
  std::size_t parent_end = exact.size();  // where the last name's folder ends in `exact`
  if (below_root) {
    std::string tail = to_utf8(std::wstring_view(parsed.full).substr(3));
    for (char& c : tail) c = c == '\\' ? '/' : c;
    exact.push_back('/');
    // `exact` ends in the root's '/' at this point, so the sum is the index of the last slash in
    // the finished text. For C:\a\b under a 10-character root it is 11 + 1 = 12, and the first 12
    // characters are the root plus "/a".
    if (const std::size_t slash = tail.rfind('/'); slash != std::string::npos) parent_end = exact.size() + slash;
    exact += tail;
  }
  // lstat does not follow a symbolic link in the last name, so a link whose target is gone still
  // counts as existing.
  if (below_root && ::lstat(exact.c_str(), &st) == 0) {
    out.path = std::move(exact);
    out.exists = true;
    out.parent_exists = true;
    out.status = st;
    return ERROR_SUCCESS;
  }

  // A parent folder that exists exactly as given is what the walk below would reach component by component:
  // only the last name is then looked up (a new or case-changed name in a known folder), and the folder's
  // existence answers for the drive's root.
  const auto parts = components_of(parsed.full);
  std::filesystem::path cur;
  folder_identity cur_identity;
  std::size_t first = 0;
  if (parts.size() > 1) {
    std::string parent = exact.substr(0, parent_end);
    // stat follows links here, so a link to a folder serves as the parent. On failure `first`
    // stays 0 and the walk starts from the root.
    if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      cur = std::move(parent);
      first = parts.size() - 1;
    }
  }
  if (first == 0) {
    // Also refills `st`, from which the identity of `cur` is taken below; the failed calls above
    // leave nothing usable in it.
    if (::stat(root.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
    if (parts.empty()) {
      out.path = root;
      out.exists = true;
      out.parent_exists = true;
      return ERROR_SUCCESS;
    }
    cur = root;
  }
  cur_identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // While every folder so far is spelled as given, the last name as given is the exact path that was just
  // found missing: only its case-insensitive lookup is left.
  bool as_given = true;
  for (std::size_t i = first; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string name = to_utf8(parts[i]);
    std::filesystem::path next = cur / name;
    // Folders on the way are followed through links; the last name is not, so the status returned
    // describes the link itself.
    bool found = !(last && as_given) && (last ? ::lstat(next.c_str(), &st) : ::stat(next.c_str(), &st)) == 0;
    if (!found) {
      std::string actual;
      if (find_case_insensitive(cur, cur_identity, parts[i], actual)) {
        // Once a folder turns out to be spelled differently, the last name must be tried as given
        // again: for C:\Foo\x with "foo" on the host, the earlier lstat asked for Foo/x and never
        // for foo/x.
        as_given = as_given && actual == name;
        next = cur / actual;
        // The entry may have gone since the lookup, and `st` must describe it for the checks and
        // the identity that follow.
        found = (last ? ::lstat(next.c_str(), &st) : ::stat(next.c_str(), &st)) == 0;
      }
    }
    if (!found) {
      out.path = next;
      // What lies below a missing component cannot be looked up, so the remaining names are
      // appended as given.
      for (std::size_t j = i + 1; j < parts.size(); ++j) out.path /= to_utf8(parts[j]);
      out.parent_exists = last;
      out.exists = false;
      return ERROR_SUCCESS;
    }
    // A file in the middle of the path can hold nothing, so this ends like a missing folder.
    if (!last && !S_ISDIR(st.st_mode)) {
      out.path = next;
      for (std::size_t j = i + 1; j < parts.size(); ++j) out.path /= to_utf8(parts[j]);
      out.parent_exists = false;
      out.exists = false;
      return ERROR_SUCCESS;
    }
    cur = std::move(next);
    cur_identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }
  out.path = std::move(cur);
  out.exists = true;
  out.parent_exists = true;
  out.status = st;  // the last component's lstat
  return ERROR_SUCCESS;
}

// A caller that passes `parsed` gets the parse result even when resolution fails, and can thus
// tell a device from other failures.
DWORD windows_to_host(std::wstring_view windows_path, host_path& out, parsed_path* parsed) {
  parsed_path local;
  parsed_path& p = parsed ? *parsed : local;
  const DWORD rc = parse_path(windows_path, p);
  if (rc != ERROR_SUCCESS) return rc;
  return resolve_host_path(p, out);
}

std::wstring host_to_windows(const std::filesystem::path& host) {
  const std::filesystem::path root = current_machine().root();
  // Compares text only, without asking the host, so links are not resolved. The result is empty
  // for a path outside the machine's root.
  const std::filesystem::path rel = host.lexically_normal().lexically_relative(root.lexically_normal());
  if (rel.empty() || *rel.begin() == "..") return {};
  auto it = rel.begin();
  const std::string drive = it->string();
  // Six characters of prefix and one drive letter: "drive_c/a/b" below the root becomes C:\a\b.
  if (drive.size() != 7 || drive.compare(0, 6, "drive_") != 0) return {};
  std::wstring out = std::wstring(1, upper_drive(static_cast<wchar_t>(drive[6]))) + L":\\";
  bool first = true;
  for (++it; it != rel.end(); ++it) {
    if (it->empty() || *it == ".") continue;
    if (!first) out.push_back(L'\\');
    out += from_utf8(it->string());
    first = false;
  }
  return out;
}

// Returns a copy made under the lock, so a later change does not affect the caller's string.
std::wstring current_directory() {
  std::lock_guard<std::mutex> g(g_cwd_lock);
  return cwd_storage();
}

// Stores the text unchecked. It must be a normalised absolute path, since parse_path takes its
// first character as the drive and components_of skips its first three.
void set_current_directory_unchecked(const std::wstring& normalised) {
  std::lock_guard<std::mutex> g(g_cwd_lock);
  cwd_storage() = normalised;
}

}  // namespace plx::platform::detail
