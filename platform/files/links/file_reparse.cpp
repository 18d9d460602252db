// Reparse data of host links, and junctions made from empty folders.
#include "platform/files/links/file_reparse.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/detail/file_object.h"
#include "platform/files/detail/file_reparse.h"
#include "platform/files/detail/file_resolve.h"
#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// Offsets into the caller's buffer: the end of the common header, then where the names begin in
// each form. The symbolic link form has Flags ahead of its names, so the two starts differ.
constexpr std::size_t k_header = offsetof(REPARSE_DATA_BUFFER, SymbolicLinkReparseBuffer);
constexpr std::size_t k_symlink_path = offsetof(REPARSE_DATA_BUFFER, SymbolicLinkReparseBuffer.PathBuffer);
constexpr std::size_t k_mount_path = offsetof(REPARSE_DATA_BUFFER, MountPointReparseBuffer.PathBuffer);

bool read_link(const std::filesystem::path& host, std::string& target) {
  char buffer[8192];
  // readlink neither terminates its result nor reports truncation, so a result that fills the
  // buffer counts as cut off and fails.
  const ssize_t n = ::readlink(host.c_str(), buffer, sizeof(buffer));
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buffer)) return false;
  target.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// The Windows form of a stored link target: absolute ones name a place inside the machine root.
std::wstring windows_target(std::string target, bool& relative) {
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  relative = target.empty() || target[0] != '/';
  if (!relative) return host_to_windows(target);
  // A rooted target: the climb to the drive's root, then "./" (file_links.cpp).
  std::size_t at = 0;
  while (target.compare(at, 3, "../") == 0) at += 3;
  if (target.compare(at, 2, "./") == 0) {
    const std::string below = target.substr(at + 2);
    target = below == "." ? "/" : "/" + below;
  }
  std::wstring text = from_utf8(target);
  for (auto& c : text) c = c == L'/' ? L'\\' : c;
  return text;
}

DWORD get_reparse_point(file_object& file, void* out, DWORD out_size, DWORD& returned) {
  const std::filesystem::path host = file.host_path();
  const DWORD tag = host.empty() ? 0 : reparse_tag_of(host);
  std::string stored;
  if (tag == 0 || !file.link || !read_link(host, stored)) return ERROR_NOT_A_REPARSE_POINT;
  bool relative = false;
  const std::wstring print = windows_target(stored, relative);
  if (print.empty()) return ERROR_INVALID_REPARSE_DATA;
  const std::wstring substitute = relative ? print : L"\\??\\" + print;
  const bool mount = tag == IO_REPARSE_TAG_MOUNT_POINT;
  const std::size_t path_at = mount ? k_mount_path : k_symlink_path;
  const std::size_t names = (substitute.size() + print.size()) * sizeof(WCHAR);
  const std::size_t total = path_at + names;
  if (out_size < k_header) return ERROR_INSUFFICIENT_BUFFER;
  // With room for the header but not the names, only the tag and the full data length are written.
  // The caller can add the header size to that length and retry with a large enough buffer.
  if (out_size < total) {
    auto* head = static_cast<REPARSE_DATA_BUFFER*>(out);
    head->ReparseTag = tag;
    head->ReparseDataLength = static_cast<USHORT>(total - k_header);
    returned = static_cast<DWORD>(k_header);
    return ERROR_MORE_DATA;
  }
  // Clearing the buffer also sets SubstituteNameOffset to 0, which is why neither branch below
  // assigns it.
  std::memset(out, 0, total);
  auto* data = static_cast<REPARSE_DATA_BUFFER*>(out);
  data->ReparseTag = tag;
  data->ReparseDataLength = static_cast<USHORT>(total - k_header);
  auto* path = reinterpret_cast<WCHAR*>(static_cast<unsigned char*>(out) + path_at);
  std::memcpy(path, substitute.data(), substitute.size() * sizeof(WCHAR));
  std::memcpy(path + substitute.size(), print.data(), print.size() * sizeof(WCHAR));
  const auto substitute_bytes = static_cast<USHORT>(substitute.size() * sizeof(WCHAR));
  const auto print_bytes = static_cast<USHORT>(print.size() * sizeof(WCHAR));
  if (mount) {
    auto& m = data->MountPointReparseBuffer;
    m.SubstituteNameLength = substitute_bytes;
    m.PrintNameOffset = substitute_bytes;
    m.PrintNameLength = print_bytes;
  } else {
    auto& l = data->SymbolicLinkReparseBuffer;
    l.SubstituteNameLength = substitute_bytes;
    l.PrintNameOffset = substitute_bytes;
    l.PrintNameLength = print_bytes;
    l.Flags = relative ? SYMLINK_FLAG_RELATIVE : 0u;
  }
  returned = static_cast<DWORD>(total);
  return ERROR_SUCCESS;
}

DWORD set_mount_point(file_object& file, const void* in, DWORD in_size) {
  if (!in || in_size < k_mount_path) return ERROR_INVALID_REPARSE_DATA;
  const auto* data = static_cast<const REPARSE_DATA_BUFFER*>(in);
  if (data->ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) return ERROR_NOT_SUPPORTED;
  const auto& m = data->MountPointReparseBuffer;
  // The declared data and the substitute name must both end inside the input. The sums are done in
  // size_t, so the 16-bit fields cannot wrap. The print name is not read, so its fields go
  // unchecked.
  if (static_cast<std::size_t>(data->ReparseDataLength) + k_header > in_size ||
      k_mount_path + m.SubstituteNameOffset + m.SubstituteNameLength > in_size || m.SubstituteNameLength == 0 ||
      m.SubstituteNameOffset % sizeof(WCHAR) || m.SubstituteNameLength % sizeof(WCHAR)) {
    return ERROR_INVALID_REPARSE_DATA;
  }
  if (!file.directory || file.link) return ERROR_DIRECTORY;
  if (!(file.access & (FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES))) return ERROR_ACCESS_DENIED;
  const auto* names = reinterpret_cast<const WCHAR*>(static_cast<const unsigned char*>(in) + k_mount_path);
  std::wstring target(names + m.SubstituteNameOffset / sizeof(WCHAR), m.SubstituteNameLength / sizeof(WCHAR));
  if (target.rfind(L"\\??\\", 0) != 0) return ERROR_INVALID_REPARSE_DATA;
  resolved_path where;
  if (resolve_path(target.substr(4).c_str(), where) != ERROR_SUCCESS || where.parsed.kind != path_kind::drive) {
    return ERROR_INVALID_REPARSE_DATA;
  }
  const std::filesystem::path folder = file.host_path();
  if (folder.empty()) return ERROR_FILE_NOT_FOUND;
  // rmdir refuses a folder with entries, so it serves as the emptiness test and also frees the
  // name for the link. Every check on the request has to come before it.
  if (::rmdir(folder.c_str()) != 0) return errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(errno);
  // The trailing '/' is what makes reparse_tag_of report a mount point instead of a symbolic link.
  const std::string stored = where.host.path.string() + "/";
  if (::symlink(stored.c_str(), folder.c_str()) != 0) {
    // The error is taken before mkdir can overwrite errno; mkdir then puts an empty folder back
    // under the name.
    const DWORD error = error_from_errno(errno);
    ::mkdir(folder.c_str(), 0777);
    return error;
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD reparse_tag_of(const std::filesystem::path& host) {
  // lstat looks at the link itself; stat would follow it and never see a link.
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
  std::string target;
  if (!read_link(host, target)) return IO_REPARSE_TAG_SYMLINK;
  return target.size() > 1 && target.back() == '/' ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
}

bool is_reparse_control(DWORD code) { return code == FSCTL_GET_REPARSE_POINT || code == FSCTL_SET_REPARSE_POINT; }

DWORD file_io_control(file_object& file, DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                      DWORD& returned) {
  // Cleared first, so failures report no bytes, except ERROR_MORE_DATA, which reports the header.
  returned = 0;
  switch (code) {
    case FSCTL_GET_REPARSE_POINT: return get_reparse_point(file, out, out_size, returned);
    case FSCTL_SET_REPARSE_POINT: return set_mount_point(file, in, in_size);
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace plx::platform::detail
