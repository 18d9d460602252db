// Information about open files: by-handle information classes, renaming and deleting by handle, and the
// final path of a handle.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/paths.h"
#include "platform/files/detail/file_meta.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/files/detail/file_object.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/base/native.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {
// Answers questions about an open file and changes it through its handle. Queries look up the file
// object, run fstat on its descriptor and convert the result into the Windows structure asked for.
// Changes check the structure's size first, then either test the handle's access rights here or
// pass the request on to a helper that decides. Names come from the file object's windows_path(),
// and an empty one is reported as file not found. Failures return FALSE, or 0 from the path query.
DWORD rename_path(const resolved_path& from, const resolved_path& to, bool replace, bool copy_allowed,
                  bool write_through, std::uint64_t from_open);
// Takes the size of the caller's buffer as well as the structure, because the name runs on past
// the fixed part and FileNameLength alone does not show how much memory is there.
DWORD rename_by_handle_ex(file_object& f, const FILE_RENAME_INFO& info, DWORD size);
}

using namespace plx::platform::detail;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Reads errno straight after fstat, before another call can overwrite it. On false the last error
// is already set, so callers return FALSE without calling fail().
bool stat_file(file_object& f, struct stat& st) {
  if (::fstat(f.fd, &st) == 0) return true;
  SetLastError(plx::platform::error_from_errno(errno));
  return false;
}

// st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks give 4096. A
// sparse file can therefore report less than its length.
std::uint64_t allocation(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_blocks) * 512;
}

}  // namespace

BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  struct stat st {};
  if (!stat_file(*f, st)) return FALSE;
  info->dwFileAttributes = fd_attributes(f->fd, st, f->link);
  info->ftCreationTime = to_filetime(creation_time_fd(f->fd, st));
  info->ftLastAccessTime = to_filetime(filetime_from_timespec(st.st_atim));
  info->ftLastWriteTime = to_filetime(filetime_from_timespec(st.st_mtim));
  info->dwVolumeSerialNumber = volume_serial(f->drive);
  // Only regular files have a size here. Directories and other kinds report 0, although the host
  // gives a directory an st_size of its own.
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(size);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  // The inode number serves as the file index, so handles to two hard links of one file give the
  // same index. It is widened to 64 bits first, which keeps the shift by 32 valid whatever the
  // width of st_ino.
  info->nFileIndexHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_ino) >> 32);
  info->nFileIndexLow = static_cast<DWORD>(st.st_ino);
  return TRUE;
}

BOOL WINAPI GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS info_class, LPVOID info,
                                         DWORD size) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  struct stat st {};
  switch (info_class) {
    case FileBasicInfo: {
      if (size < sizeof(FILE_BASIC_INFO)) return fail(ERROR_BAD_LENGTH);
      if (!stat_file(*f, st)) return FALSE;
      auto* b = static_cast<FILE_BASIC_INFO*>(info);
      b->CreationTime.QuadPart = static_cast<LONGLONG>(creation_time_fd(f->fd, st));
      b->LastAccessTime.QuadPart = static_cast<LONGLONG>(filetime_from_timespec(st.st_atim));
      b->LastWriteTime.QuadPart = static_cast<LONGLONG>(filetime_from_timespec(st.st_mtim));
      // Change time is the host's ctime, which moves on metadata changes as well as on writes.
      b->ChangeTime.QuadPart = static_cast<LONGLONG>(filetime_from_timespec(st.st_ctim));
      b->FileAttributes = fd_attributes(f->fd, st, f->link);
      return TRUE;
    }
    case FileStandardInfo: {
      if (size < sizeof(FILE_STANDARD_INFO)) return fail(ERROR_BAD_LENGTH);
      if (!stat_file(*f, st)) return FALSE;
      auto* s = static_cast<FILE_STANDARD_INFO*>(info);
      s->AllocationSize.QuadPart = static_cast<LONGLONG>(allocation(st));
      s->EndOfFile.QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
      s->NumberOfLinks = static_cast<DWORD>(st.st_nlink);
      s->DeletePending = f->delete_pending.load();
      s->Directory = S_ISDIR(st.st_mode);
      return TRUE;
    }
    case FileNameInfo: {
      if (size < sizeof(FILE_NAME_INFO)) return fail(ERROR_BAD_LENGTH);
      const std::wstring full = f->windows_path();
      // An empty path must stop here, since substr(2) below throws on a string shorter than two
      // characters.
      if (full.empty()) return fail(ERROR_FILE_NOT_FOUND);
      const std::wstring name = full.substr(2);  // without the drive letter, as Windows reports it
      auto* n = static_cast<FILE_NAME_INFO*>(info);
      n->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
      // Room is counted in whole characters after the length field. FileNameLength tells the full
      // length in bytes even when the name is cut: with room for 4 characters of the 6 in \a.txt,
      // the caller gets 4 and ERROR_MORE_DATA, and can retry with a larger buffer. No terminator
      // is written.
      const std::size_t room = (size - offsetof(FILE_NAME_INFO, FileName)) / sizeof(wchar_t);
      std::memcpy(n->FileName, name.data(), std::min(room, name.size()) * sizeof(wchar_t));
      if (room < name.size()) return fail(ERROR_MORE_DATA);
      return TRUE;
    }
    case FileAttributeTagInfo: {
      if (size < sizeof(FILE_ATTRIBUTE_TAG_INFO)) return fail(ERROR_BAD_LENGTH);
      if (!stat_file(*f, st)) return FALSE;
      auto* t = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(info);
      t->FileAttributes = fd_attributes(f->fd, st, f->link);
      // Derived from the attributes just computed, so the two fields agree. The value is
      // IO_REPARSE_TAG_SYMLINK of file_find.h.
      t->ReparseTag = (t->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? 0xA000000C : 0;
      return TRUE;
    }
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
}

BOOL WINAPI SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS info_class, LPVOID info,
                                       DWORD size) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  switch (info_class) {
    case FileBasicInfo: {
      if (size < sizeof(FILE_BASIC_INFO)) return fail(ERROR_BAD_LENGTH);
      if (!(f->access & FILE_WRITE_ATTRIBUTES)) return fail(ERROR_ACCESS_DENIED);
      const auto* b = static_cast<const FILE_BASIC_INFO*>(info);
      std::uint64_t c = static_cast<std::uint64_t>(b->CreationTime.QuadPart);
      std::uint64_t a = static_cast<std::uint64_t>(b->LastAccessTime.QuadPart);
      std::uint64_t w = static_cast<std::uint64_t>(b->LastWriteTime.QuadPart);
      // Placed after the access check and before the first modification, so a refused request does
      // not reach it.
      before_change_of("SetFileInformationByHandle", [&] { return host_to_windows(f->host_path()); });
      const DWORD rc = set_file_times(*f, &c, &a, &w);
      if (rc != ERROR_SUCCESS) return fail(rc);
      // Attributes of 0 leave the stored ones alone, so a caller can set times only.
      if (b->FileAttributes && !f->link && !store_attributes_fd(f->fd, b->FileAttributes)) {
        return fail(plx::platform::error_from_errno(errno));
      }
      return TRUE;
    }
    case FileEndOfFileInfo: {
      if (size < sizeof(FILE_END_OF_FILE_INFO)) return fail(ERROR_BAD_LENGTH);
      if (!(f->access & FILE_WRITE_DATA)) return fail(ERROR_ACCESS_DENIED);
      const auto* e = static_cast<const FILE_END_OF_FILE_INFO*>(info);
      // Refused before the cast to unsigned, which would turn -1 into an enormous size.
      if (e->EndOfFile.QuadPart < 0) return fail(ERROR_INVALID_PARAMETER);
      const DWORD rc = resize_handle_file(*f, static_cast<std::uint64_t>(e->EndOfFile.QuadPart),
                                          "SetFileInformationByHandle");
      if (rc != ERROR_SUCCESS) return fail(rc);
      usn_file_changed(f->fd);
      return TRUE;
    }
    case FileDispositionInfo: {
      if (size < sizeof(FILE_DISPOSITION_INFO)) return fail(ERROR_BAD_LENGTH);
      if (!(f->access & DELETE)) return fail(ERROR_ACCESS_DENIED);
      const bool del = static_cast<const FILE_DISPOSITION_INFO*>(info)->DeleteFile;
      // The checks apply only when deletion is asked for; clearing the mark needs nothing beyond
      // DELETE access.
      if (del) {
        struct stat st {};
        if (!stat_file(*f, st)) return FALSE;
        // A link skips this test and the emptiness test below, so a link to a full directory can
        // be marked.
        if (!f->link && (fd_attributes(f->fd, st) & FILE_ATTRIBUTE_READONLY)) return fail(ERROR_ACCESS_DENIED);
        if (f->directory && !f->link) {
          const auto p = f->host_path();
          std::error_code ec;
          if (!p.empty() && !std::filesystem::is_empty(p, ec)) return fail(ERROR_DIR_NOT_EMPTY);
        }
      }
      // Nothing is removed here. The mark is kept twice and both must agree: on the file object,
      // where FileStandardInfo reads it, and with the kernel under the handle's share_id.
      f->delete_pending = del;
      set_delete_pending(*f->kernel, f->share_id, del);
      return TRUE;
    }
    case FileDispositionInfoEx: {
      if (size < sizeof(FILE_DISPOSITION_INFO_EX)) return fail(ERROR_BAD_LENGTH);
      // Only the flags are carried over. No access check is made in this case; the native call's
      // status decides the outcome and is translated into a Windows error.
      FILE_DISPOSITION_INFORMATION_EX request{static_cast<const FILE_DISPOSITION_INFO_EX*>(info)->Flags};
      IO_STATUS_BLOCK io{};
      const NTSTATUS st = NtSetInformationFile(file, &io, &request, sizeof request, FileDispositionInformationEx);
      return st == STATUS_SUCCESS ? TRUE : fail(RtlNtStatusToDosError(st));
    }
    case FileRenameInfo: {
      if (size < sizeof(FILE_RENAME_INFO)) return fail(ERROR_BAD_LENGTH);
      if (!(f->access & DELETE)) return fail(ERROR_ACCESS_DENIED);
      const auto* r = static_cast<const FILE_RENAME_INFO*>(info);
      // FileNameLength is in bytes and comes from the caller. It must be non-zero, a whole number
      // of characters and end inside the given size, or building the string below would read past
      // the buffer. Names relative to a RootDirectory are refused.
      if (r->RootDirectory || r->FileNameLength == 0 || r->FileNameLength % sizeof(wchar_t) ||
          offsetof(FILE_RENAME_INFO, FileName) + r->FileNameLength > size) {
        return fail(ERROR_INVALID_PARAMETER);
      }
      const std::wstring name(r->FileName, r->FileNameLength / sizeof(wchar_t));
      resolved_path from, to;
      const std::wstring current = f->windows_path();
      if (current.empty()) return fail(ERROR_FILE_NOT_FOUND);
      // The handle's own path is where the file is: redirecting it again would name another file.
      DWORD rc = parse_path(current, from.parsed);
      // Each step runs only while rc is still success, so the first error is the one reported.
      if (rc == ERROR_SUCCESS) rc = resolve_host_path(from.parsed, from.host);
      if (rc == ERROR_SUCCESS) rc = resolve_path(name.c_str(), to);
      if (rc == ERROR_SUCCESS && to.parsed.kind != path_kind::drive) rc = ERROR_INVALID_PARAMETER;
      // Passes false for copy_allowed and write_through, and the handle's share_id as from_open,
      // since the source is open through this very handle.
      if (rc == ERROR_SUCCESS) rc = rename_path(from, to, r->ReplaceIfExists, false, false, f->share_id);
      return rc == ERROR_SUCCESS ? TRUE : fail(rc);
    }
    case FileRenameInfoEx: {
      if (size < sizeof(FILE_RENAME_INFO)) return fail(ERROR_BAD_LENGTH);
      const DWORD rc = rename_by_handle_ex(*f, *static_cast<const FILE_RENAME_INFO*>(info), size);
      return rc == ERROR_SUCCESS ? TRUE : fail(rc);
    }
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
}

DWORD WINAPI GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD size, DWORD flags) {
  auto f = lookup_file(file);
  if (!f) return 0;
  if (flags & ~(FILE_NAME_OPENED | VOLUME_NAME_GUID | VOLUME_NAME_NT | VOLUME_NAME_NONE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring full = f->windows_path();
  if (full.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::wstring rest = full.size() > 3 ? full.substr(2) : L"\\";
  std::wstring out;
  // The mask drops FILE_NAME_OPENED, which does not change the answer. The volume flags exclude
  // each other: GUID and NT together pass the test above but match no case and end in default.
  switch (flags & 0x7) {
    case VOLUME_NAME_DOS: out = L"\\\\?\\" + full; break;
    case VOLUME_NAME_NONE: out = rest; break;
    case VOLUME_NAME_NT: out = volume_device_name(f->drive) + rest; break;
    case VOLUME_NAME_GUID: out = L"\\\\?\\" + volume_guid_name(f->drive) + rest; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  // The size counts the terminator. For a 10-character path, a size of 10 returns 11, the size
  // needed, and writes nothing; a size of 11 copies the path and returns 10.
  if (!buffer || size <= out.size()) return static_cast<DWORD>(out.size() + 1);
  std::copy(out.begin(), out.end(), buffer);
  buffer[out.size()] = L'\0';
  return static_cast<DWORD>(out.size());
}
