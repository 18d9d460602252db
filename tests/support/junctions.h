// Junctions on the simulated machine for tests: an empty folder made a mount point through the reparse
// control code, as Windows' tools make them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/files/file_operations.h"
#include "platform/files/links/file_reparse.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"

namespace plx::testing {

// Makes the new, empty folder `link` a junction to `target` ("\\??\\" + target as substitute name).
inline bool make_junction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target;
  std::vector<unsigned char> buffer(sizeof(REPARSE_DATA_BUFFER) + (substitute.size() + target.size() + 2) * sizeof(WCHAR));
  auto* data = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer.data());
  data->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  auto& m = data->MountPointReparseBuffer;
  m.SubstituteNameLength = static_cast<USHORT>(substitute.size() * sizeof(WCHAR));
  m.PrintNameOffset = static_cast<USHORT>(m.SubstituteNameLength + sizeof(WCHAR));
  m.PrintNameLength = static_cast<USHORT>(target.size() * sizeof(WCHAR));
  std::copy(substitute.begin(), substitute.end(), m.PathBuffer);
  std::copy(target.begin(), target.end(), m.PathBuffer + substitute.size() + 1);
  data->ReparseDataLength = static_cast<USHORT>(buffer.size() - 8);
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                                  0, &returned, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

}  // namespace plx::testing
