// Translation of the open flags, and the open request sent to the self-protection driver on a sharing
// violation.
#include "base/root/files/open_parameters.h"

#include <cstring>
#include <vector>

#include "base/root/files/file_handles.h"
#include "base/root/files/files_detail.h"
#include "base/root/root_init.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/base/native.h"
#include "platform/base/wide.h"

namespace plx::root::files_detail {

namespace {

// Native create dispositions and options.
constexpr DWORD kFileOpen = 1, kFileCreate = 2, kFileOpenIf = 3, kFileOverwriteIf = 5;
constexpr DWORD kDirectoryFile = 0x1, kWriteThrough = 0x2, kSequentialOnly = 0x4, kSynchronousIoNonAlert = 0x20,
                kRandomAccess = 0x800, kDeleteOnClose = 0x1000, kOpenForBackupIntent = 0x4000,
                kCompleteIfOplocked = 0x100, kOpenReparsePointOption = 0x200000;

constexpr DWORD kSelfProtectionOpen = 0xB2D6016C;

bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The request of the self-protection open: a 32-byte header and the "\??\" path in UTF-16.
struct request_header {
  std::uint32_t handle;
  std::uint32_t zero;
  std::int32_t status;
  std::uint32_t access;
  std::uint32_t disposition;
  std::uint32_t attributes;
  std::uint32_t options;
  std::uint32_t reply_flags;
};
static_assert(sizeof(request_header) == 32);

NTSTATUS send_request(HANDLE device, const std::wstring& name, DWORD access, const open_parameters& p,
                      request_header& reply, ULONG_PTR& returned) {
  const auto call = typed<decltype(&NtDeviceIoControlFile)>(NtImports.NtDeviceIoControlFile);
  std::vector<std::uint8_t> text = plx::platform::to_utf16le(name);
  text.push_back(0);
  text.push_back(0);
  std::vector<std::uint8_t> buffer(sizeof(request_header) + text.size());
  request_header header{};
  header.access = access;
  header.disposition = p.native_disposition;
  header.attributes = p.native_attributes;
  header.options = p.native_options;
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, text.data(), text.size());
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = call(device, nullptr, nullptr, nullptr, &io, kSelfProtectionOpen, buffer.data(),
                               static_cast<ULONG>(buffer.size()), buffer.data(), static_cast<ULONG>(buffer.size()));
  std::memcpy(&reply, buffer.data(), sizeof reply);
  returned = io.Information;
  if (status != STATUS_SUCCESS) return status;
  return reply.status;
}

}  // namespace

open_parameters translate_open_flags(DWORD flags) {
  open_parameters p;
  DWORD access = 0;
  if (flags & kOpenRead) access |= GENERIC_READ;
  if (flags & kOpenWrite) access |= GENERIC_WRITE;
  if (flags & kOpenAppendData) access |= FILE_APPEND_DATA;
  if (flags & kOpenExecute) access |= GENERIC_EXECUTE;
  if (flags & kOpenDelete) access |= DELETE;
  if (flags & kOpenReadAttributes) access |= FILE_READ_ATTRIBUTES;
  if (flags & kOpenWriteAttributes) access |= FILE_WRITE_ATTRIBUTES;
  if (!(flags & kOpenOverlapped)) access |= SYNCHRONIZE;
  p.fallback_access = access;
  if ((flags & kOpenWriteAttributesIfAllowed) && !(flags & kOpenWrite)) access |= FILE_WRITE_ATTRIBUTES;
  p.access = access;

  if (flags & kOpenShareRead) p.share |= FILE_SHARE_READ;
  if (flags & kOpenShareWrite) p.share |= FILE_SHARE_WRITE;
  if (flags & kOpenShareDelete) p.share |= FILE_SHARE_DELETE;

  if (flags & kOpenCreate) {
    p.disposition = (flags & kOpenIf) ? CREATE_NEW : CREATE_ALWAYS;
    p.native_disposition = (flags & kOpenIf) ? kFileCreate : kFileOverwriteIf;
  } else if (flags & kOpenIf) {
    p.disposition = OPEN_ALWAYS;
    p.native_disposition = kFileOpenIf;
  } else {
    p.disposition = OPEN_EXISTING;
    p.native_disposition = kFileOpen;
  }

  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  DWORD kernel = 0;
  DWORD options = 0;
  switch ((flags & kOpenHintMask) >> kOpenHintShift) {
    case 4:
      attributes = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
      break;
    case 5:
      kernel |= FILE_FLAG_RANDOM_ACCESS;
      options |= kRandomAccess;
      break;
    case 6:
      kernel |= FILE_FLAG_SEQUENTIAL_SCAN;
      options |= kSequentialOnly;
      break;
    case 7:
      kernel |= FILE_FLAG_WRITE_THROUGH;
      options |= kWriteThrough;
      break;
    default:
      break;
  }
  if (flags & kOpenOverlapped) {
    kernel |= FILE_FLAG_OVERLAPPED;
  } else {
    options |= kSynchronousIoNonAlert;
  }
  if (flags & kOpenReparsePoint) {
    kernel |= FILE_FLAG_OPEN_REPARSE_POINT;
    options |= kOpenReparsePointOption;
  }
  if (flags & kOpenDirectory) {
    kernel |= FILE_FLAG_BACKUP_SEMANTICS;
    options |= kDirectoryFile;
  }
  if (flags & kOpenBackup) {
    kernel |= FILE_FLAG_BACKUP_SEMANTICS;
    options |= kOpenForBackupIntent;
  }
  if (flags & kOpenDeleteOnClose) {
    kernel |= FILE_FLAG_DELETE_ON_CLOSE;
    options |= kDeleteOnClose;
  }
  if (flags & (kOpenWaitOplockBreak | kOpenFailOnOplockBreak)) options |= kCompleteIfOplocked;
  p.flags_and_attributes = kernel | attributes;
  p.native_attributes = attributes;
  p.native_options = options;
  return p;
}

NTSTATUS self_protection_open(const std::wstring& path, DWORD flags, const open_parameters& p, HANDLE* handle) {
  std::wstring rest = path;
  if (rest.size() >= 4 && rest[0] == L'\\' && rest[1] == L'\\' && (rest[2] == L'?' || rest[2] == L'.') &&
      rest[3] == L'\\') {
    rest.erase(0, 4);
  }
  const bool drive = rest.size() >= 3 && is_letter(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
  const bool volume = rest.size() >= 44 && rest.compare(0, 7, L"Volume{") == 0 && rest[43] == L'}';
  if (!drive && !volume) return STATUS_OBJECT_NAME_INVALID;
  const HANDLE device = SelfProtectionDevice();
  if (device == INVALID_HANDLE_VALUE || !NtImports.NtDeviceIoControlFile) return STATUS_NOT_IMPLEMENTED;

  std::wstring name;
  try {
    name = L"\\??\\" + rest;
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  }
  request_header reply{};
  ULONG_PTR returned = 0;
  NTSTATUS status = send_request(device, name, p.access, p, reply, returned);
  if (status == STATUS_ACCESS_DENIED && p.fallback_access != p.access) {
    status = send_request(device, name, p.fallback_access, p, reply, returned);
  }
  if (status != STATUS_SUCCESS) return status;
  const HANDLE opened = to_handle(reply.handle);
  const bool asynchronous_ok = !(flags & kOpenOverlapped) || (reply.reply_flags & 1);
  if (returned == 0 || !asynchronous_ok) {
    if (opened != INVALID_HANDLE_VALUE && opened) CloseHandle(opened);
    return STATUS_NOT_IMPLEMENTED;
  }
  *handle = opened;
  return STATUS_SUCCESS;
}

}  // namespace plx::root::files_detail
