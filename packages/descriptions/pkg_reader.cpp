#include "packages/descriptions/pkg_reader.h"

#include <new>

#include "framework/exceptions/exceptions.h"

namespace plx::mervik::PkgReader {

namespace {

using exceptions::error;
using exceptions::error_formatted;

// The read's start: the given position when asked for, else the current one. A start at or past the size is
// out of range (it is never silently replaced by the current position).
bool InRange(std::uint64_t start, std::uint64_t count, std::uint64_t size) {
  return start < size ? count <= size - start : count == 0 && start == size;
}

}  // namespace

std::string Reader::ReadString(std::uint64_t count, std::uint64_t position, bool use_position) {
  const ReadBlock block = Read(count, position, use_position);
  if (block.size() == 0) return {};
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

ReadBlock MemoryReader::Read(std::uint64_t count, std::uint64_t position, bool use_position) {
  const std::uint64_t start = use_position ? position : position_;
  if (!InRange(start, count, size_)) throw error(-1, "MemoryReader: unable to read memory, out of range!");
  position_ = start + count;
  return ReadBlock(base_ + start, count);
}

FileReader::FileReader(const HANDLE& file) : file_(file) { InitializeCriticalSection(&lock_); }

FileReader::~FileReader() { DeleteCriticalSection(&lock_); }

std::uint64_t FileReader::GetPosition() {
  LARGE_INTEGER zero{};
  LARGE_INTEGER now{};
  if (!SetFilePointerEx(file_, zero, &now, FILE_CURRENT)) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), "FileReader: unable to get file pointer, code {}!", code);
  }
  return std::uint64_t(now.QuadPart);
}

void FileReader::SetPosition(std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = LONGLONG(position);
  if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), "FileReader: unable to set file pointer, code {}!", code);
  }
}

std::uint64_t FileReader::GetSize() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_, &size)) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), "FileReader: unable to get file size, code {}!", code);
  }
  return std::uint64_t(size.QuadPart);
}

ReadBlock FileReader::Read(std::uint64_t count, std::uint64_t position, bool use_position) {
  EnterCriticalSection(&lock_);
  struct Leave {
    CRITICAL_SECTION* lock;
    ~Leave() { LeaveCriticalSection(lock); }
  } leave{&lock_};
  const std::uint64_t size = GetSize();
  const std::uint64_t start = use_position ? position : GetPosition();
  if (!InRange(start, count, size)) throw error(-1, "FileReader: unable to read file, out of range!");
  if (use_position) SetPosition(start);
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[count == 0 ? 1 : count]);
  DWORD done = 0;
  const bool fits = count <= 0xFFFFFFFFull;
  if (!fits || !ReadFile(file_, bytes.get(), DWORD(count), &done, nullptr) || done != count) {
    const DWORD code = fits ? GetLastError() : DWORD(ERROR_INVALID_PARAMETER);
    throw error(error_formatted, int(code), "FileReader: unable to read file, size {}, read {}, code {}!", count,
                done, code);
  }
  return ReadBlock(std::move(bytes), count);
}

}  // namespace plx::mervik::PkgReader
