// Hard links and symbolic links. Symbolic links are host links; an absolute target is stored as the host
// path it maps to (inside the machine root), a relative one as written with '/' separators.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detail/file_resolve.h"
#include "platform/errors.h"
#include "platform/file_operations.h"
#include "platform/machine.h"
#include "platform/wide.h"

using namespace plx::platform::detail;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

// The existing file is checked before the new name, so when both are at fault the caller gets the
// error of the existing one.
BOOL WINAPI CreateHardLinkW(LPCWSTR file_name, LPCWSTR existing, LPSECURITY_ATTRIBUTES /*security*/) {
  resolved_path link, target;
  DWORD rc = resolve_path(file_name, link);
  if (rc != ERROR_SUCCESS) return fail(rc);
  rc = resolve_path(existing, target);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (link.parsed.kind != path_kind::drive || target.parsed.kind != path_kind::drive) return fail(ERROR_INVALID_PARAMETER);
  if (!target.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (!target.host.exists) return fail(ERROR_FILE_NOT_FOUND);
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is refused like the folder itself.
  if (::stat(target.host.path.c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND);
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  // Drive letters are compared here because the host call sees only host paths and knows nothing
  // of the machine's drives.
  if (link.parsed.drive != target.parsed.drive) return fail(ERROR_NOT_SAME_DEVICE);
  if (!link.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (link.host.exists) return fail(ERROR_ALREADY_EXISTS);
  // The host call fails by itself if the name was taken after the check above; its errno then
  // becomes the Windows error.
  if (::link(target.host.path.c_str(), link.host.path.c_str()) != 0) return fail(plx::platform::error_from_errno(errno));
  return TRUE;
}

// The directory flag is accepted but not stored: a host link has no such type. The target need not
// exist, as its existence is not looked at.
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
  const bool absolute = (t.size() >= 3 && t[1] == L':') || t.rfind(L"\\\\?\\", 0) == 0 || t.rfind(L"\\??\\", 0) == 0;
  if (absolute) {
    resolved_path tp;
    rc = resolve_path(t.c_str(), tp);
    // A target that resolves but does not lie on a drive leaves rc at 0, so it needs an error of
    // its own.
    if (rc != ERROR_SUCCESS || tp.parsed.kind != path_kind::drive) return fail(rc ? rc : ERROR_INVALID_PARAMETER);
    host_target = tp.host.path.string();
  } else {
    // The host follows the link itself and splits only at '/', so ..\data\a.txt is stored as
    // ../data/a.txt.
    for (auto& c : t) c = c == L'\\' ? L'/' : c;
    host_target = plx::platform::to_utf8(t);
  }
  if (::symlink(host_target.c_str(), where.host.path.c_str()) != 0) return fail(plx::platform::error_from_errno(errno));
  return TRUE;
}
