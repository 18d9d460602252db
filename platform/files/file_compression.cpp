// The NTFS compression controls of file handles: the state is the stored compressed attribute.
#include "platform/files/file_compression.h"

#include <cerrno>
#include <cstring>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/file_compression.h"
#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

namespace {

// Handles the two compression control codes on an open file by storing or reading one attribute;
// no data is compressed. compression_control dispatches on the code. The set path checks access,
// then the format, then whether the file is a link, and stores the flag only when all three pass.
// The get path turns the flag back into a format, so a file set with DEFAULT (1) reads back as
// LZNT1 (2).
DWORD set_compression(file_object& file, const void* in, DWORD in_size) {
  if (!(file.access & FILE_READ_DATA) || !(file.access & FILE_WRITE_DATA)) return ERROR_ACCESS_DENIED;
  if (!in || in_size < sizeof(USHORT)) return ERROR_INVALID_PARAMETER;
  USHORT format = 0;
  // Copied out rather than read through a cast pointer, since the caller's buffer may have any
  // alignment.
  std::memcpy(&format, in, sizeof format);
  if (format != COMPRESSION_FORMAT_NONE && format != COMPRESSION_FORMAT_DEFAULT && format != COMPRESSION_FORMAT_LZNT1) {
    return ERROR_INVALID_PARAMETER;
  }
  if (file.link) return ERROR_INVALID_FUNCTION;
  before_change_of("DeviceIoControl", [&] { return file.windows_path(); });
  if (!store_compressed_fd(file.fd, format != COMPRESSION_FORMAT_NONE)) return error_from_errno(errno);
  return ERROR_SUCCESS;
}

DWORD get_compression(file_object& file, void* out, DWORD out_size, DWORD& returned) {
  if (!out || out_size < sizeof(USHORT)) return ERROR_INSUFFICIENT_BUFFER;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return error_from_errno(errno);
  const USHORT format =
      (fd_attributes(file.fd, st, file.link) & FILE_ATTRIBUTE_COMPRESSED) ? COMPRESSION_FORMAT_LZNT1 : COMPRESSION_FORMAT_NONE;
  std::memcpy(out, &format, sizeof format);
  returned = sizeof format;
  return ERROR_SUCCESS;
}

}  // namespace

bool is_compression_control(DWORD code) { return code == FSCTL_GET_COMPRESSION || code == FSCTL_SET_COMPRESSION; }

DWORD compression_control(file_object& file, DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                          DWORD& returned) {
  // Cleared before the dispatch, so a set, an unknown code or a failed get reports no output
  // bytes.
  returned = 0;
  switch (code) {
    case FSCTL_SET_COMPRESSION: return set_compression(file, in, in_size);
    case FSCTL_GET_COMPRESSION: return get_compression(file, out, out_size, returned);
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace plx::platform::detail
