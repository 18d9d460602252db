// The native file calls of ntdll: object names, by-handle information classes, the delete disposition, the
// case-sensitivity flag of directories and device control, over the same file objects as the kernel calls.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/paths.h"
#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/files/detail/native_file_status.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"
#include "platform/base/native.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

// The file behind a handle with its fstat result, or the status that says why not.
NTSTATUS file_of(HANDLE handle, std::shared_ptr<file_object>& f, struct stat& st) {
  // A live handle of another kind gives a type mismatch and leaves f null; a handle that is not
  // found at all is invalid. When only fstat fails, f is still set, so callers go by the status
  // and not by f.
  f = lookup_handle_as<file_object>(handle);
  if (!f) return lookup_handle(handle) ? STATUS_OBJECT_TYPE_MISMATCH : STATUS_INVALID_HANDLE;
  if (::fstat(f->fd, &st) != 0) return status_of_error(plx::platform::error_from_errno(errno));
  return STATUS_SUCCESS;
}

std::uint64_t allocation_of(const struct stat& st) {
  // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks give 4096
  // bytes. Folders report 0.
  return S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// Only regular files have a size here; for folders and links the host's st_size is hidden behind
// 0.
std::uint64_t size_of(const struct stat& st) { return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0; }

DWORD build_number() { return plx::platform::current_machine().profile().build_number; }
DWORD major_version() { return plx::platform::current_machine().profile().major_version; }
// Build numbers are compared only within major version 10. A higher major version passes whatever
// its build, and a lower one fails even with a larger build number.
bool build_at_least(DWORD build) { return major_version() > 10 || (major_version() == 10 && build_number() >= build); }

// The case-sensitivity class exists from Windows 10 1803 on.
bool has_case_sensitivity() { return build_at_least(17134); }

// The order of the checks decides which status a caller sees: an unknown class comes before a
// short buffer, then a null buffer, then a handle that is not a real folder.
NTSTATUS query_case_sensitivity(const file_object& f, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length) {
  if (!has_case_sensitivity()) return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
  if (length < sizeof(FILE_CASE_SENSITIVE_INFORMATION)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
  if (!info) return finish(io_status, STATUS_ACCESS_VIOLATION, 0);
  if (!f.directory || f.link) return finish(io_status, STATUS_INVALID_PARAMETER, 0);
  const FILE_CASE_SENSITIVE_INFORMATION answer{case_flags_fd(f.fd)};
  std::memcpy(info, &answer, sizeof answer);
  return finish(io_status, STATUS_SUCCESS, sizeof answer);
}

NTSTATUS set_case_sensitivity(const file_object& f, PIO_STATUS_BLOCK io_status, const PVOID info, ULONG length) {
  if (!has_case_sensitivity()) return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
  if (length < sizeof(FILE_CASE_SENSITIVE_INFORMATION)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
  // Access is checked before the request is read, so a handle without the right gets
  // STATUS_ACCESS_DENIED even when its flags are invalid too. A null info has already been turned
  // away by NtSetInformationFile.
  if (!(f.access & FILE_WRITE_ATTRIBUTES)) return finish(io_status, STATUS_ACCESS_DENIED, 0);
  FILE_CASE_SENSITIVE_INFORMATION request;
  std::memcpy(&request, info, sizeof request);
  // Only the one known flag may be set. Any other bit fails the whole request and leaves the
  // stored flags as they were.
  if (!f.directory || f.link || (request.Flags & ~FILE_CS_FLAG_CASE_SENSITIVE_DIR)) {
    return finish(io_status, STATUS_INVALID_PARAMETER, 0);
  }
  if (!store_case_flags_fd(f.fd, request.Flags)) {
    return finish(io_status, status_of_error(plx::platform::error_from_errno(errno)), 0);
  }
  return finish(io_status, STATUS_SUCCESS, 0);
}

// Marks the file for deletion or takes the mark back; nothing is removed here. Taking it back
// needs only DELETE access, since the read-only and empty-folder checks apply just when remove is
// true.
NTSTATUS set_disposition(file_object& f, bool remove, bool ignore_read_only, bool posix = false) {
  if (!(f.access & DELETE)) return STATUS_ACCESS_DENIED;
  if (remove) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return status_of_error(plx::platform::error_from_errno(errno));
    // A link is exempt from the read-only check, and so is a caller that asked to ignore the
    // attribute.
    if (!f.link && !ignore_read_only && (fd_attributes(f.fd, st) & FILE_ATTRIBUTE_READONLY)) {
      return STATUS_CANNOT_DELETE;
    }
    if (f.directory && !f.link) {
      const auto p = f.host_path();
      std::error_code ec;
      // is_empty returns false when it fails, so a folder that cannot be looked into also counts
      // as not empty. With no host path the check is skipped. A link to a folder never gets here,
      // as its target's contents do not matter.
      if (!p.empty() && !std::filesystem::is_empty(p, ec)) return STATUS_DIRECTORY_NOT_EMPTY;
    }
  }
  // The mode is set ahead of the pending mark, so it is in place once the mark reads true. Taking
  // the mark back also clears the mode. The last call passes the same state on under the handle's
  // share_id, and the two must stay in step.
  f.posix_delete = remove && posix;
  f.delete_pending = remove;
  set_delete_pending(*f.kernel, f.share_id, remove);
  return STATUS_SUCCESS;
}

NTSTATUS query_name(file_object& f, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length) {
  // The buffer must at least reach FileName, because FileNameLength is written even when no
  // character fits.
  if (length < offsetof(FILE_NAME_INFORMATION, FileName)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
  if (!info) return finish(io_status, STATUS_ACCESS_VIOLATION, 0);
  const std::wstring full = f.windows_path();
  if (full.empty()) return finish(io_status, STATUS_OBJECT_NAME_NOT_FOUND, 0);
  // "C:\dir\a.txt" is reported as "\dir\a.txt".
  const std::wstring name = full.substr(2);  // without the drive letter, as Windows reports it
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  const std::size_t room = length - offsetof(FILE_NAME_INFORMATION, FileName);
  // Rounds the room down to whole characters: with 4-byte characters, 10 bytes of room copy 8,
  // never half a character.
  const std::size_t copied = std::min(room / sizeof(wchar_t) * sizeof(wchar_t), bytes);
  auto* out = static_cast<FILE_NAME_INFORMATION*>(info);
  // This is the full length even when the copy is cut short, so the caller can work out the buffer
  // it needs. The count given to finish covers only what was written.
  out->FileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(out->FileName, name.data(), copied);
  return finish(io_status, copied < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS,
                offsetof(FILE_NAME_INFORMATION, FileName) + copied);
}

// Turns the native request into a FILE_RENAME_INFO with a full target path and hands it to
// SetFileInformationByHandle, so both interfaces share one rename.
NTSTATUS rename_file(HANDLE handle, file_object& f, PIO_STATUS_BLOCK io_status, const PVOID info, ULONG length) {
  const auto* rename = static_cast<const FILE_RENAME_INFORMATION*>(info);
  // The fixed part is measured first, so FileNameLength is read only when it lies inside the
  // buffer. The name must then fit, be non-empty and hold whole characters.
  if (length < offsetof(FILE_RENAME_INFORMATION, FileName) ||
      offsetof(FILE_RENAME_INFORMATION, FileName) + rename->FileNameLength > length || rename->FileNameLength == 0 ||
      rename->FileNameLength % sizeof(wchar_t) != 0) {
    return finish(io_status, STATUS_INVALID_PARAMETER, 0);
  }
  if (rename->RootDirectory) return finish(io_status, STATUS_NOT_SUPPORTED, 0);
  std::wstring target(rename->FileName, rename->FileNameLength / sizeof(wchar_t));
  if (target.rfind(L"\\??\\", 0) == 0) {
    target.erase(0, 4);
  } else if (target.find(L'\\') == std::wstring::npos) {
    const std::wstring current = f.windows_path();
    if (current.empty()) return finish(io_status, STATUS_OBJECT_NAME_NOT_FOUND, 0);
    target = current.substr(0, current.find_last_of(L'\\') + 1) + target;
  }
  // One extra character leaves room for the terminator, which is copied along with the name but
  // left out of FileNameLength.
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + (target.size() + 1) * sizeof(wchar_t));
  auto* request = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  request->ReplaceIfExists = rename->ReplaceIfExists;
  request->RootDirectory = nullptr;
  request->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(request->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  if (!SetFileInformationByHandle(handle, FileRenameInfo, request, static_cast<DWORD>(buffer.size()))) {
    return finish(io_status, file_status(GetLastError()), 0);
  }
  return finish(io_status, STATUS_SUCCESS, 0);
}

}  // namespace

NTSTATUS NTAPI NtQueryObject(HANDLE handle, OBJECT_INFORMATION_CLASS info_class, PVOID info, ULONG length,
                             PULONG return_length) {
  if (info_class != ObjectNameInformation) return STATUS_INVALID_INFO_CLASS;
  std::shared_ptr<file_object> f;
  struct stat st {};
  const NTSTATUS found = file_of(handle, f, st);
  if (found != STATUS_SUCCESS && found != STATUS_OBJECT_TYPE_MISMATCH) return found;
  if (!f) return STATUS_OBJECT_TYPE_MISMATCH;
  const std::wstring full = f->windows_path();
  if (full.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
  // A drive's root, "C:\", is three characters long and yields just "\" after the device name; for
  // "C:\a" the drive letter and colon are replaced, giving "\a" after it.
  const std::wstring name = volume_device_name(f->drive) + (full.size() > 3 ? full.substr(2) : std::wstring(L"\\"));
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  // Length and MaximumLength are 16-bit, so the name with its terminator must fit in 0xFFFF bytes
  // or the casts below would cut it.
  if (bytes + sizeof(wchar_t) > 0xFFFF) return STATUS_NAME_TOO_LONG;
  const ULONG needed = static_cast<ULONG>(sizeof(OBJECT_NAME_INFORMATION) + bytes + sizeof(wchar_t));
  // Set before the buffer checks, so a caller can ask with a length of 0, read the size needed and
  // call again. Failures above this point leave it untouched.
  if (return_length) *return_length = needed;
  if (length < sizeof(OBJECT_NAME_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
  if (!info) return STATUS_ACCESS_VIOLATION;
  if (length < needed) return STATUS_BUFFER_OVERFLOW;
  auto* out = static_cast<OBJECT_NAME_INFORMATION*>(info);
  // The text sits in the caller's buffer right after the structure, and Name.Buffer points at it.
  // A caller that copies the buffer elsewhere must adjust that pointer.
  auto* text = reinterpret_cast<wchar_t*>(out + 1);
  std::memcpy(text, name.data(), bytes);
  text[name.size()] = L'\0';
  out->Name.Length = static_cast<USHORT>(bytes);
  out->Name.MaximumLength = static_cast<USHORT>(bytes + sizeof(wchar_t));
  out->Name.Buffer = text;
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length,
                                      FILE_INFORMATION_CLASS info_class) {
  std::shared_ptr<file_object> f;
  struct stat st {};
  const NTSTATUS found = file_of(file, f, st);
  if (found != STATUS_SUCCESS) return finish(io_status, found, 0);
  // Attributes and times are gathered once, from the same fstat result, because the basic and
  // network-open classes both report them.
  const DWORD attributes = fd_attributes(f->fd, st, f->link);
  const auto creation = static_cast<LONGLONG>(creation_time_fd(f->fd, st));
  const auto access = static_cast<LONGLONG>(filetime_from_timespec(st.st_atim));
  const auto write = static_cast<LONGLONG>(filetime_from_timespec(st.st_mtim));
  const auto change = static_cast<LONGLONG>(filetime_from_timespec(st.st_ctim));
  // Shared ending for the fixed-size classes: a larger buffer is accepted, a shorter one gets
  // nothing, and the byte count is the size of the structure. The copy by memcpy asks no alignment
  // of the caller's buffer.
  auto answer = [&](const auto& value) {
    if (length < sizeof(value)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
    if (!info) return finish(io_status, STATUS_ACCESS_VIOLATION, 0);
    std::memcpy(info, &value, sizeof(value));
    return finish(io_status, STATUS_SUCCESS, sizeof(value));
  };
  switch (info_class) {
    case FileBasicInformation: {
      FILE_BASIC_INFORMATION b{};
      b.CreationTime.QuadPart = creation;
      b.LastAccessTime.QuadPart = access;
      b.LastWriteTime.QuadPart = write;
      b.ChangeTime.QuadPart = change;
      b.FileAttributes = attributes;
      return answer(b);
    }
    case FileStandardInformation: {
      FILE_STANDARD_INFORMATION s{};
      s.AllocationSize.QuadPart = static_cast<LONGLONG>(allocation_of(st));
      s.EndOfFile.QuadPart = static_cast<LONGLONG>(size_of(st));
      s.NumberOfLinks = static_cast<ULONG>(st.st_nlink);
      s.DeletePending = f->delete_pending.load();
      s.Directory = S_ISDIR(st.st_mode);
      return answer(s);
    }
    case FileNameInformation:
      // The name varies in length and may be returned in part, so it bypasses the all-or-nothing
      // copy in answer.
      return query_name(*f, io_status, info, length);
    case FileNetworkOpenInformation: {
      FILE_NETWORK_OPEN_INFORMATION n{};
      n.CreationTime.QuadPart = creation;
      n.LastAccessTime.QuadPart = access;
      n.LastWriteTime.QuadPart = write;
      n.ChangeTime.QuadPart = change;
      n.AllocationSize.QuadPart = static_cast<LONGLONG>(allocation_of(st));
      n.EndOfFile.QuadPart = static_cast<LONGLONG>(size_of(st));
      n.FileAttributes = attributes;
      return answer(n);
    }
    case FileCaseSensitiveInformation:
      return query_case_sensitivity(*f, io_status, info, length);
    default:
      return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
  }
}

NTSTATUS NTAPI NtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length,
                                    FILE_INFORMATION_CLASS info_class) {
  std::shared_ptr<file_object> f;
  struct stat st {};
  const NTSTATUS found = file_of(file, f, st);
  if (found != STATUS_SUCCESS) return finish(io_status, found, 0);
  // Checked ahead of the class, so the cases and helpers below can read info without testing it
  // again. An unknown class with a null buffer therefore reports STATUS_ACCESS_VIOLATION.
  if (!info) return finish(io_status, STATUS_ACCESS_VIOLATION, 0);
  switch (info_class) {
    case FileBasicInformation: {
      if (length < sizeof(FILE_BASIC_INFORMATION)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
      if (!(f->access & FILE_WRITE_ATTRIBUTES)) return finish(io_status, STATUS_ACCESS_DENIED, 0);
      FILE_BASIC_INFORMATION b;
      std::memcpy(&b, info, sizeof b);
      std::uint64_t c = static_cast<std::uint64_t>(b.CreationTime.QuadPart);
      std::uint64_t a = static_cast<std::uint64_t>(b.LastAccessTime.QuadPart);
      std::uint64_t w = static_cast<std::uint64_t>(b.LastWriteTime.QuadPart);
      // Has to run before the first change, which is the setting of the times.
      before_change_of("NtSetInformationFile", [&] { return host_to_windows(f->host_path()); });
      const DWORD rc = set_file_times(*f, &c, &a, &w);
      if (rc != ERROR_SUCCESS) return finish(io_status, status_of_error(rc), 0);
      // Attributes of 0 mean "leave as they are", and a link's attributes are passed over without
      // an error. The times are already stored by now, so a failure here leaves the new times in
      // place.
      if (b.FileAttributes && !f->link && !store_attributes_fd(f->fd, b.FileAttributes)) {
        return finish(io_status, status_of_error(plx::platform::error_from_errno(errno)), 0);
      }
      return finish(io_status, STATUS_SUCCESS, 0);
    }
    case FileDispositionInformation: {
      if (length < sizeof(FILE_DISPOSITION_INFORMATION)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
      const bool remove = static_cast<const FILE_DISPOSITION_INFORMATION*>(info)->DeleteFile;
      // The plain class honours the read-only attribute and leaves POSIX semantics off; only the
      // extended class can change either.
      return finish(io_status, set_disposition(*f, remove, false), 0);
    }
    case FileRenameInformation:
      return rename_file(file, *f, io_status, info, length);
    case FileCaseSensitiveInformation:
      return set_case_sensitivity(*f, io_status, info, length);
    case FileDispositionInformationEx: {
      if (!build_at_least(14393)) return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
      if (length < sizeof(FILE_DISPOSITION_INFORMATION_EX)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
      const ULONG flags = static_cast<const FILE_DISPOSITION_INFORMATION_EX*>(info)->Flags;
      constexpr ULONG known = FILE_DISPOSITION_DELETE | FILE_DISPOSITION_POSIX_SEMANTICS |
                              FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE;
      // The flags have their own version gate: on version 10 build 16299 the class works with
      // delete and POSIX semantics, but the ignore-read-only bit is refused as an invalid
      // parameter.
      if ((flags & ~known) || ((flags & FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE) && !build_at_least(17763))) {
        return finish(io_status, STATUS_INVALID_PARAMETER, 0);
      }
      return finish(io_status,
                    set_disposition(*f, flags & FILE_DISPOSITION_DELETE,
                                    flags & FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE,
                                    flags & FILE_DISPOSITION_POSIX_SEMANTICS),
                    0);
    }
    default:
      return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
  }
}

NTSTATUS NTAPI NtDeviceIoControlFile(HANDLE file, HANDLE /*event*/, PIO_APC_ROUTINE /*apc*/, PVOID /*apc_context*/,
                                     PIO_STATUS_BLOCK io_status, ULONG code, PVOID in, ULONG in_size, PVOID out,
                                     ULONG out_size) {
  DWORD returned = 0;
  // The call is made without an OVERLAPPED, and the event and APC arguments are ignored, so
  // completion is reported only through the status block and the return value.
  const BOOL ok = DeviceIoControl(file, code, in, in_size, out, out_size, &returned, nullptr);
  // The byte count is passed on for failures too, since a call that fails for lack of room may
  // still have written part of its answer.
  return finish(io_status, ok ? STATUS_SUCCESS : status_of_error(GetLastError()), returned);
}
