// The platform of an executable from its DOS and PE headers.
#include <cstdint>
#include <cstring>

#include "base/environment/platform_kind.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::environment {

namespace {

constexpr std::uint16_t k_dos_signature = 0x5A4D;  // "MZ"
constexpr std::uint32_t k_nt_signature = 0x00004550;  // "PE\0\0"
constexpr DWORD k_dos_header_size = 64;
constexpr DWORD k_nt_offset_position = 60;
constexpr DWORD k_file_header_size = 20;

[[noreturn]] void fail(DWORD code, const char* what, const std::wstring& path) {
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(code), "Unable to {} '{}'!", what,
                          path);
}

// Reads `size` bytes; a failed read throws with the last error, a short one with ERROR_BAD_EXE_FORMAT.
void read_exact(HANDLE file, void* buffer, DWORD size, const char* what, const std::wstring& path) {
  DWORD read = 0;
  if (!ReadFile(file, buffer, size, &read, nullptr)) fail(GetLastError(), what, path);
  if (read < size) fail(ERROR_BAD_EXE_FORMAT, what, path);
}

std::uint16_t word_at(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t dword_at(const unsigned char* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

platform_kind get_file_platform(const std::wstring& path) {
  wrappers::file_handle file(CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!file) fail(GetLastError(), "open file", path);

  unsigned char dos[k_dos_header_size];
  read_exact(file.get(), dos, sizeof(dos), "read DOS header of file", path);
  if (word_at(dos) != k_dos_signature) fail(ERROR_BAD_EXE_FORMAT, "read DOS header of file", path);

  LARGE_INTEGER offset{};
  offset.QuadPart = static_cast<LONG>(dword_at(dos + k_nt_offset_position));
  if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) fail(GetLastError(), "move to NT header of file", path);

  unsigned char signature[4];
  read_exact(file.get(), signature, sizeof(signature), "read NT signature of file", path);
  if (dword_at(signature) != k_nt_signature) fail(ERROR_BAD_EXE_FORMAT, "read NT signature of file", path);

  unsigned char header[k_file_header_size];
  read_exact(file.get(), header, sizeof(header), "read NT file header of file", path);
  return platform_from_image_machine(word_at(header));
}

}  // namespace plx::environment
