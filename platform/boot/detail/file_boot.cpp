#include "platform/boot/detail/file_boot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_resolve.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

DWORD rename_path(const resolved_path& from, const resolved_path& to, bool replace, bool copy_allowed,
                  bool write_through, std::uint64_t from_open);

namespace {

DWORD resolve_nt(const std::wstring& nt, resolved_path& out) {
  out = resolved_path{};
  DWORD rc = parse_path(nt, out.parsed);
  if (rc != ERROR_SUCCESS) return rc;
  if (out.parsed.kind != path_kind::drive) return ERROR_INVALID_PARAMETER;
  return resolve_host_path(out.parsed, out.host);
}

// One string of the list as the boot reads it: the starred form's "*1" or "*2" first, then (targets) the "!"
// that asks to replace; an NT path "\??\C:\..." or a Win32 path taken whole.
struct boot_path {
  std::wstring nt;
  bool replace = false;
};

boot_path parse_boot_path(std::wstring text) {
  boot_path out;
  if (text.size() >= 2 && text[0] == L'*' && (text[1] == L'1' || text[1] == L'2')) text.erase(0, 2);
  if (!text.empty() && text[0] == L'!') {
    out.replace = true;
    text.erase(0, 1);
  }
  out.nt = text.rfind(L"\\??\\", 0) == 0 ? text : L"\\??\\" + text;
  return out;
}

}  // namespace

DWORD perform_pending_rename(const pending_rename& op) {
  resolved_path from;
  DWORD rc = resolve_nt(parse_boot_path(op.source).nt, from);
  if (rc != ERROR_SUCCESS) return rc;
  if (!from.host.parent_exists) return ERROR_PATH_NOT_FOUND;
  if (!from.host.exists) return ERROR_FILE_NOT_FOUND;
  if (op.target.empty()) {
    struct stat st {};
    if (::lstat(from.host.path.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(st.st_mode)) {
      if (::rmdir(from.host.path.c_str()) != 0) {
        return errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(errno);
      }
      return ERROR_SUCCESS;
    }
    release_host_file(from.parsed.drive, from.host.path);
    return ::unlink(from.host.path.c_str()) == 0 ? ERROR_SUCCESS : error_from_errno(errno);
  }
  const boot_path target = parse_boot_path(op.target);
  resolved_path to;
  rc = resolve_nt(target.nt, to);
  if (rc != ERROR_SUCCESS) return rc;
  return rename_path(from, to, target.replace, false, true, 0);
}

}  // namespace plx::platform::detail
