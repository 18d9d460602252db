#include "packages/files/disk_file.h"

#include <algorithm>
#include <new>

namespace plx::mervik {

namespace {

constexpr std::uint32_t kTransferPiece = 0x400000;

}  // namespace

bool CUFile::OpenWith(const std::wstring& path, DWORD access, DWORD disposition) {
  if (open_) {
    last_error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    last_error_ = GetLastError();
    return false;
  }
  path_ = path;
  open_ = true;
  position_ = 0;
  written_ = false;
  if (!ReadSize()) {
    const DWORD error = last_error_;
    Close();
    last_error_ = error;
    return false;
  }
  last_error_ = ERROR_SUCCESS;
  return true;
}

bool CUFile::Open(const std::wstring& path) { return OpenWith(path, GENERIC_READ, OPEN_EXISTING); }

bool CUFile::Create(const std::wstring& path) {
  return OpenWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

bool CUFile::ReadSize() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) {
    last_error_ = GetLastError();
    return false;
  }
  if (size.QuadPart > LONGLONG{UINT32_MAX}) {
    last_error_ = ERROR_FILE_TOO_LARGE;
    return false;
  }
  size_ = static_cast<std::uint32_t>(size.QuadPart);
  written_ = false;
  return true;
}

bool CUFile::Read(void* buffer, std::uint32_t length, std::uint32_t* count) {
  if (count) *count = 0;
  if (!open_) {
    last_error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < length) {
    DWORD got = 0;
    if (!ReadFile(handle_, out + done, std::min(length - done, kTransferPiece), &got, nullptr)) {
      last_error_ = GetLastError();
      break;
    }
    if (got == 0) {
      last_error_ = ERROR_HANDLE_EOF;
      break;
    }
    done += got;
  }
  position_ += done;
  if (count) *count = done;
  return done == length;
}

bool CUFile::Write(const void* buffer, std::uint32_t length, std::uint32_t* count) {
  if (count) *count = 0;
  if (!open_) {
    last_error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < length) {
    DWORD put = 0;
    if (!WriteFile(handle_, in + done, std::min(length - done, kTransferPiece), &put, nullptr)) {
      last_error_ = GetLastError();
      break;
    }
    if (put == 0) break;
    done += put;
  }
  position_ += done;
  if (done > 0) written_ = true;
  if (count) *count = done;
  return done == length;
}

const std::uint8_t* CUFile::ReadBlock(std::uint32_t length) {
  // A length the file cannot hold is refused before anything of that size is allocated.
  if (!open_ || std::uint64_t{position_} + length > GetSize()) {
    last_error_ = ERROR_HANDLE_EOF;
    return nullptr;
  }
  // Not cleared first: every byte is read over, and a block that could not be read whole is not given out.
  auto* block = new (std::nothrow) std::uint8_t[length == 0 ? 1 : length];
  if (!block) {
    last_error_ = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  if (!Read(block, length, nullptr)) {
    delete[] block;
    return nullptr;
  }
  return block;
}

void CUFile::ReleaseBlock(const std::uint8_t* block) { delete[] block; }

std::uint32_t CUFile::Seek(std::int64_t offset, int origin) {
  if (!open_) return position_;
  const DWORD method = origin == kSeekCurrent ? FILE_CURRENT : origin == kSeekEnd ? FILE_END : FILE_BEGIN;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER now{};
  if (!SetFilePointerEx(handle_, distance, &now, method)) {
    last_error_ = GetLastError();
    return position_;
  }
  position_ = static_cast<std::uint32_t>(now.QuadPart);
  return position_;
}

std::uint32_t CUFile::GetSize() {
  if (open_ && written_) ReadSize();
  return size_;
}

void CUFile::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) {
    if (commit_on_close_) FlushFileBuffers(handle_);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (delete_on_close_) DeleteFileW(path_.c_str());
  }
  path_.clear();
  open_ = false;
  position_ = 0;
  size_ = 0;
  written_ = false;
}

}  // namespace plx::mervik
