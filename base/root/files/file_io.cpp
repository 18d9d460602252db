// Reading, writing, positions, sizes and information of open records.
#include <cstring>

#include "base/root/files/file_handles.h"
#include "base/root/files/files_detail.h"
#include "base/root/queries/query_errors.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/base/native.h"

namespace plx::root {

namespace {

using namespace files_detail;

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED ov{};
  ov.u.s.Offset = static_cast<DWORD>(offset);
  ov.u.s.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

std::uint64_t filetime(const LARGE_INTEGER& t) { return static_cast<std::uint64_t>(t.QuadPart); }
std::uint64_t filetime(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

DWORD native_information(HANDLE handle, FileInformation& info, int mode) {
  const auto query = typed<decltype(&NtQueryInformationFile)>(NtImports.NtQueryInformationFile);
  IO_STATUS_BLOCK io{};
  if (mode == 1) {
    FILE_NETWORK_OPEN_INFORMATION n{};
    const NTSTATUS status = query(handle, &io, &n, sizeof n, FileNetworkOpenInformation);
    if (status != STATUS_SUCCESS) return status_error(status);
    info.attributes = n.FileAttributes;
    info.size = static_cast<std::uint64_t>(n.EndOfFile.QuadPart);
    info.creation_time = filetime(n.CreationTime);
    info.last_access_time = filetime(n.LastAccessTime);
    info.last_write_time = filetime(n.LastWriteTime);
    info.change_time = filetime(n.ChangeTime);
    return 0;
  }
  FILE_BASIC_INFORMATION b{};
  NTSTATUS status = query(handle, &io, &b, sizeof b, FileBasicInformation);
  if (status != STATUS_SUCCESS) return status_error(status);
  info.attributes = b.FileAttributes;
  info.creation_time = filetime(b.CreationTime);
  info.last_access_time = filetime(b.LastAccessTime);
  info.last_write_time = filetime(b.LastWriteTime);
  info.change_time = filetime(b.ChangeTime);
  if (mode >= 2) {
    FILE_STANDARD_INFORMATION s{};
    status = query(handle, &io, &s, sizeof s, FileStandardInformation);
    if (status != STATUS_SUCCESS) return status_error(status);
    info.size = static_cast<std::uint64_t>(s.EndOfFile.QuadPart);
    info.link_count = s.NumberOfLinks;
  }
  return 0;
}

DWORD kernel_information(HANDLE handle, FileInformation& info, int mode) {
  BY_HANDLE_FILE_INFORMATION k{};
  if (!GetFileInformationByHandle(handle, &k)) return GetLastError();
  info.attributes = k.dwFileAttributes;
  info.creation_time = filetime(k.ftCreationTime);
  info.last_access_time = filetime(k.ftLastAccessTime);
  info.last_write_time = filetime(k.ftLastWriteTime);
  if (mode >= 1) info.size = (static_cast<std::uint64_t>(k.nFileSizeHigh) << 32) | k.nFileSizeLow;
  if (mode >= 2) info.link_count = k.nNumberOfLinks;
  return 0;
}

}  // namespace

DWORD ReadByte(FileHandleRecord* record, void* buffer, DWORD* count) {
  if (!usable(record) || !buffer) return ERROR_INVALID_PARAMETER;
  DWORD read = 0;
  if (!ReadFile(RecordHandle(record), buffer, 1, &read, nullptr)) return GetLastError();
  if (count) *count = read;
  if (read == 0 && !count) return ERROR_NO_MORE_ITEMS;
  return 0;
}

DWORD SeekFile(FileHandleRecord* record, std::uint64_t offset) {
  if (!usable(record)) return ERROR_INVALID_PARAMETER;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(RecordHandle(record), to, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

DWORD ReadAt(FileHandleRecord* record, void* buffer, std::uint64_t offset, DWORD count, DWORD* done) {
  if (done) *done = 0;
  if (count == 0) return 0;
  if (!usable(record) || !buffer) return ERROR_INVALID_PARAMETER;
  // The offset travels with the request, which serves synchronous and overlapped handles alike.
  OVERLAPPED ov = at_offset(offset);
  DWORD read = 0;
  if (!ReadFile(RecordHandle(record), buffer, count, &read, &ov)) {
    const DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF) return error;
    read = 0;
  }
  if (done) *done = read;
  if (read < count && !done) return ERROR_NO_MORE_ITEMS;
  return 0;
}

DWORD WriteAt(FileHandleRecord* record, const void* data, std::uint64_t offset, DWORD count, DWORD* done) {
  if (done) *done = 0;
  if (count == 0) return 0;
  if (!usable(record) || !data) return ERROR_INVALID_PARAMETER;
  OVERLAPPED ov = at_offset(offset);
  DWORD written = 0;
  if (!WriteFile(RecordHandle(record), data, count, &written, &ov)) return GetLastError();
  if (done) *done = written;
  if (written < count) return ERROR_WRITE_FAULT;
  return 0;
}

std::uint64_t GetFileSize64(FileHandleRecord* record) {
  if (!usable(record)) {
    SetLastError(k_error_bad_arguments);
    return ~std::uint64_t{0};
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(RecordHandle(record), &size)) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(size.QuadPart);
}

DWORD QueryFileInformation(FileHandleRecord* record, FileInformation* information, int mode) {
  if (!usable(record) || !information || mode < 0 || mode > 3) return ERROR_INVALID_PARAMETER;
  FileInformation info{};
  const HANDLE handle = RecordHandle(record);
  const DWORD error = NtImports.NtQueryInformationFile ? native_information(handle, info, mode)
                                                       : kernel_information(handle, info, mode);
  if (error == 0) *information = info;
  return error;
}

std::unique_ptr<FilterProxyRecord> QueryFilterProxyFile(const FileHandleRecord* record) {
  constexpr DWORD kFilterProxyQuery = 0x9AB1005C;
  if (!usable(record) || record->kind < 2 || !(record->flags & kRecordUnderFilterProxy)) return nullptr;
  std::uint32_t answer[4] = {};
  DWORD returned = 0;
  OVERLAPPED ov{};
  if (!DeviceIoControl(RecordHandle(record), kFilterProxyQuery, nullptr, 0, answer, sizeof answer, &returned, &ov)) {
    return nullptr;
  }
  if (answer[0] == 0 && answer[1] == 0) return nullptr;
  std::unique_ptr<FilterProxyRecord> result(new (std::nothrow) FilterProxyRecord{});
  if (!result) return nullptr;
  result->word = answer[0];
  result->marker = (returned < 12 || !(answer[2] & 1)) ? 1 : 0;
  return result;
}

}  // namespace plx::root
