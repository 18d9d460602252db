#include "packages/archive/archive_files.h"

#include <algorithm>

#include "base/files/directories/directories.h"
#include "packages/archive/extractor.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"

namespace plx::packers {

ArchiveInput::~ArchiveInput() { Close(); }

DWORD ArchiveInput::Open(const std::wstring& path) {
  Close();
  file_ =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
}

void ArchiveInput::Close() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

std::int64_t ArchiveInput::Read(void* buffer, std::size_t length) {
  std::size_t done = 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (done < length) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(file_, out + done, piece, &read, nullptr)) return -1;
    if (read == 0) break;
    done += read;
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t ArchiveInput::Seek(std::int64_t offset, int origin) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(file_, distance, &position, method)) return -1;
  return position.QuadPart;
}

void CreateTargetDirectory(const std::wstring& folder) {
  std::wstring path = folder;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  if (files::directory_exists(path) || files::create_directories(path)) return;
  throw extractor_exception(exceptions::error_formatted, L"Failed to create target directory \"{}\"", folder);
}

EntryFileWriter::EntryFileWriter(const std::wstring& target) : target_(target), path_(target) {
  std::replace(path_.begin(), path_.end(), L'/', L'\\');
  const std::size_t cut = path_.find_last_of(L'\\');
  if (cut != std::wstring::npos && cut > 0) CreateTargetDirectory(path_.substr(0, cut));
  file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    throw extractor_exception(exceptions::error_formatted, L"Cannot open output file \"{}\"", target_);
  }
}

EntryFileWriter::~EntryFileWriter() {
  if (file_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(file_);
  DeleteFileW(path_.c_str());
}

void EntryFileWriter::Write(const void* bytes, std::size_t length) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < length) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
    DWORD count = 0;
    if (!WriteFile(file_, from + done, piece, &count, nullptr) || count != piece) {
      throw extractor_exception(exceptions::error_formatted, L"Failed to write to output file \"{}\"", target_);
    }
    done += count;
  }
}

void EntryFileWriter::Commit() {
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

void WriteEntryFile(const std::wstring& target, const std::vector<std::uint8_t>& bytes) {
  EntryFileWriter writer(target);
  writer.Write(bytes.data(), bytes.size());
  writer.Commit();
}

}  // namespace plx::packers
