// Hard links and symbolic links. Symbolic links are host links; an absolute target is stored as the host path
// it maps to (inside the machine root), a relative one with '/' separators after resolving its "." and ".."
// against the link's folder, never climbing above the drive's root (as Windows stops there), and a rooted one
// ("\x") as the climb to the drive's root followed by "./" and the path below it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/file_resolve.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool is_sep(wchar_t c) { return c == L'\\' || c == L'/'; }

// The host form of a relative target for a link in `link_dir` on a drive whose host folder is `drive_root`:
// the host would resolve ".." physically from the link's folder, so the climb is bounded by that folder's
// real depth below the drive's root. Empty with `error` set when the link's folder is not on the drive.
// How many folders `link_dir` lies below `drive_root`; false with `error` set when it is not on the drive.
bool folder_depth(const std::filesystem::path& link_dir, const std::filesystem::path& drive_root, std::size_t& depth,
                  DWORD& error) {
  std::error_code ec;
  const auto dir = std::filesystem::canonical(link_dir, ec);
  const auto root = ec ? std::filesystem::path() : std::filesystem::canonical(drive_root, ec);
  const auto below = ec ? std::filesystem::path() : dir.lexically_relative(root);
  if (ec || below.empty() || *below.begin() == "..") {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  depth = 0;
  for (const auto& part : below) depth += part != "." && !part.empty();
  return true;
}

std::string relative_host_target(const std::wstring& target, const std::filesystem::path& link_dir,
                                 const std::filesystem::path& drive_root, DWORD& error) {
  std::size_t depth = 0;
  if (!folder_depth(link_dir, drive_root, depth, error)) return {};
  std::vector<std::wstring> names;
  std::size_t ups = 0;
  std::wstring cur;
  for (std::size_t i = 0; i <= target.size(); ++i) {
    if (i < target.size() && !is_sep(target[i])) {
      cur.push_back(target[i]);
      continue;
    }
    if (cur == L"..") {
      if (!names.empty()) {
        names.pop_back();
      } else if (ups < depth) {
        ++ups;
      }
    } else if (!cur.empty() && cur != L".") {
      names.push_back(cur);
    }
    cur.clear();
  }
  std::string out;
  for (std::size_t i = 0; i < ups; ++i) out += out.empty() ? ".." : "/..";
  for (const auto& n : names) {
    if (!out.empty()) out += '/';
    out += plx::platform::to_utf8(n);
  }
  return out.empty() ? "." : out;
}

}  // namespace

BOOL WINAPI CreateHardLinkW(LPCWSTR file_name, LPCWSTR existing, LPSECURITY_ATTRIBUTES /*security*/) {
  resolved_path link, target;
  DWORD rc = resolve_path(file_name, link);
  if (rc != ERROR_SUCCESS) return fail(rc);
  rc = resolve_path(existing, target);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (link.parsed.kind != path_kind::drive || target.parsed.kind != path_kind::drive) return fail(ERROR_INVALID_PARAMETER);
  if (!target.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (!target.host.exists) return fail(ERROR_FILE_NOT_FOUND);
  // The resolution's look answers unless the name is a link, whose target decides.
  struct stat st = target.host.status;
  if ((st.st_mode == 0 || S_ISLNK(st.st_mode)) && ::stat(target.host.path.c_str(), &st) != 0) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (link.parsed.drive != target.parsed.drive) return fail(ERROR_NOT_SAME_DEVICE);
  if (!link.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (link.host.exists) return fail(ERROR_ALREADY_EXISTS);
  before_change("CreateHardLinkW", link.parsed.full);
  if (::link(target.host.path.c_str(), link.host.path.c_str()) != 0) return fail(plx::platform::error_from_errno(errno));
  return TRUE;
}

BOOLEAN WINAPI CreateSymbolicLinkW(LPCWSTR link, LPCWSTR target, DWORD flags) {
  if (!link || !target || !*target ||
      (flags & ~(SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const auto& profile = plx::platform::current_machine().profile();
  // Without developer mode, creating links takes the privilege only elevated administrators hold.
  if (!(profile.user_is_admin && profile.elevated)) return fail(ERROR_PRIVILEGE_NOT_HELD);
  resolved_path where;
  DWORD rc = resolve_path(link, where);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (where.parsed.kind != path_kind::drive) return fail(ERROR_INVALID_PARAMETER);
  if (!where.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (where.host.exists) return fail(ERROR_ALREADY_EXISTS);
  std::wstring t(target);
  std::string host_target;
  // Drive forms, "\\?\", "\??\" and UNC name their place; a rooted "\x" is on the link's own drive. Either
  // way the host gets the path inside the machine root, never the target's text as a host path.
  const bool drive_form = t.size() >= 2 && t[1] == L':';
  const bool rooted = is_sep(t[0]) && !(t.size() >= 2 && is_sep(t[1])) && t.rfind(L"\\??\\", 0) != 0;
  const std::filesystem::path drive_root = plx::platform::current_machine().drive_root(where.parsed.drive);
  if (rooted) {
    // Kept relative to the link's drive, as Windows stores a rooted target: the host climbs from the link's
    // folder to the drive's root, and the "./" after the climb marks the text as rooted when read back.
    DWORD error = ERROR_SUCCESS;
    std::size_t depth = 0;
    if (!folder_depth(where.host.path.parent_path(), drive_root, depth, error)) return fail(error);
    const std::string below = relative_host_target(t.substr(1), drive_root, drive_root, error);
    if (below.empty()) return fail(error);
    for (std::size_t i = 0; i < depth; ++i) host_target += "../";
    host_target += "./" + below;
  } else if (drive_form || is_sep(t[0])) {
    resolved_path tp;
    rc = resolve_path(t.c_str(), tp);
    if (rc != ERROR_SUCCESS || tp.parsed.kind != path_kind::drive) return fail(rc ? rc : ERROR_INVALID_PARAMETER);
    host_target = tp.host.path.string();
  } else {
    DWORD error = ERROR_SUCCESS;
    host_target = relative_host_target(t, where.host.path.parent_path(), drive_root, error);
    if (host_target.empty()) return fail(error);
  }
  before_change("CreateSymbolicLinkW", where.parsed.full);
  if (::symlink(host_target.c_str(), where.host.path.c_str()) != 0) return fail(plx::platform::error_from_errno(errno));
  return TRUE;
}
