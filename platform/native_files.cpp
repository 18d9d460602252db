// The native file calls of ntdll: object names, by-handle information classes, the delete disposition and
// device control, over the same file objects as the kernel calls.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/detail/file_meta.h"
#include "platform/detail/file_object.h"
#include "platform/devices.h"
#include "platform/errors.h"
#include "platform/machine.h"
#include "platform/native.h"
#include "platform/wide.h"

using namespace plx::platform::detail;

namespace {

// A Windows error as the status of the Win32 facility, which RtlNtStatusToDosError turns back into it.
NTSTATUS status_of_error(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return STATUS_SUCCESS;
    case ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    case ERROR_MORE_DATA: return STATUS_BUFFER_OVERFLOW;
    default: return static_cast<NTSTATUS>(0xC0070000u | (error & 0xFFFF));
  }
}

NTSTATUS finish(PIO_STATUS_BLOCK io_status, NTSTATUS status, ULONG_PTR information) {
  if (io_status) {
    io_status->Status = status;
    io_status->Information = information;
  }
  return status;
}

// The file behind a handle with its fstat result, or the status that says why not.
NTSTATUS file_of(HANDLE handle, std::shared_ptr<file_object>& f, struct stat& st) {
  f = lookup_handle_as<file_object>(handle);
  if (!f) return lookup_handle(handle) ? STATUS_OBJECT_TYPE_MISMATCH : STATUS_INVALID_HANDLE;
  if (::fstat(f->fd, &st) != 0) return status_of_error(plx::platform::error_from_errno(errno));
  return STATUS_SUCCESS;
}

std::uint64_t allocation_of(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_blocks) * 512;
}

std::uint64_t size_of(const struct stat& st) { return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0; }

DWORD build_number() { return plx::platform::current_machine().profile().build_number; }
DWORD major_version() { return plx::platform::current_machine().profile().major_version; }
bool build_at_least(DWORD build) { return major_version() > 10 || (major_version() == 10 && build_number() >= build); }

NTSTATUS set_disposition(file_object& f, bool remove, bool ignore_read_only) {
  if (!(f.access & DELETE)) return STATUS_ACCESS_DENIED;
  if (remove) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return status_of_error(plx::platform::error_from_errno(errno));
    if (!f.link && !ignore_read_only && (fd_attributes(f.fd, st) & FILE_ATTRIBUTE_READONLY)) {
      return STATUS_CANNOT_DELETE;
    }
    if (f.directory && !f.link) {
      const auto p = f.host_path();
      std::error_code ec;
      if (!p.empty() && !std::filesystem::is_empty(p, ec)) return STATUS_DIRECTORY_NOT_EMPTY;
    }
  }
  f.delete_pending = remove;
  set_delete_pending(*f.kernel, f.share_id, remove);
  return STATUS_SUCCESS;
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
  const std::wstring name = volume_device_name(f->drive) + (full.size() > 3 ? full.substr(2) : std::wstring(L"\\"));
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  if (bytes + sizeof(wchar_t) > 0xFFFF) return STATUS_NAME_TOO_LONG;
  const ULONG needed = static_cast<ULONG>(sizeof(OBJECT_NAME_INFORMATION) + bytes + sizeof(wchar_t));
  if (return_length) *return_length = needed;
  if (length < sizeof(OBJECT_NAME_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
  if (!info) return STATUS_ACCESS_VIOLATION;
  if (length < needed) return STATUS_BUFFER_OVERFLOW;
  auto* out = static_cast<OBJECT_NAME_INFORMATION*>(info);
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
  const DWORD attributes = fd_attributes(f->fd, st, f->link);
  const auto creation = static_cast<LONGLONG>(creation_time_fd(f->fd, st));
  const auto access = static_cast<LONGLONG>(filetime_from_timespec(st.st_atim));
  const auto write = static_cast<LONGLONG>(filetime_from_timespec(st.st_mtim));
  const auto change = static_cast<LONGLONG>(filetime_from_timespec(st.st_ctim));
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
      const DWORD rc = set_file_times(*f, &c, &a, &w);
      if (rc != ERROR_SUCCESS) return finish(io_status, status_of_error(rc), 0);
      if (b.FileAttributes && !f->link && !store_attributes_fd(f->fd, b.FileAttributes)) {
        return finish(io_status, status_of_error(plx::platform::error_from_errno(errno)), 0);
      }
      return finish(io_status, STATUS_SUCCESS, 0);
    }
    case FileDispositionInformation: {
      if (length < sizeof(FILE_DISPOSITION_INFORMATION)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
      const bool remove = static_cast<const FILE_DISPOSITION_INFORMATION*>(info)->DeleteFile;
      return finish(io_status, set_disposition(*f, remove, false), 0);
    }
    case FileDispositionInformationEx: {
      if (!build_at_least(14393)) return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
      if (length < sizeof(FILE_DISPOSITION_INFORMATION_EX)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
      const ULONG flags = static_cast<const FILE_DISPOSITION_INFORMATION_EX*>(info)->Flags;
      constexpr ULONG known = FILE_DISPOSITION_DELETE | FILE_DISPOSITION_POSIX_SEMANTICS |
                              FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE;
      if ((flags & ~known) || ((flags & FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE) && !build_at_least(17763))) {
        return finish(io_status, STATUS_INVALID_PARAMETER, 0);
      }
      return finish(io_status,
                    set_disposition(*f, flags & FILE_DISPOSITION_DELETE,
                                    flags & FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE),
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
  const BOOL ok = DeviceIoControl(file, code, in, in_size, out, out_size, &returned, nullptr);
  return finish(io_status, ok ? STATUS_SUCCESS : status_of_error(GetLastError()), returned);
}
