// The output streams of the plain HTTP transfers (see output_streams.h).
#include "net/http/transfer/output_streams.h"

#include <algorithm>

#include "platform/windows.h"

namespace plx::http {

namespace {

constexpr std::uint32_t k_reserve_limit = 1u << 20;

}  // namespace

bool IOutputStream::OnProgress(std::uint32_t, std::uint32_t) { return false; }

OutFileStream::~OutFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool OutFileStream::Open(const std::wstring& path, bool truncate) {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER zero{};
  SetFilePointerEx(handle_, zero, nullptr, FILE_END);
  file_name_ = path;
  return true;
}

std::uint32_t OutFileStream::Size() {
  LARGE_INTEGER size{};
  if (handle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle_, &size)) return 0;
  return static_cast<std::uint32_t>(size.QuadPart);
}

bool OutFileStream::Start(std::uint32_t expected) {
  expected_ = expected;
  written_ = Size();
  return false;
}

bool OutFileStream::Write(const void* data, std::uint32_t count) {
  if (count != 0) {
    DWORD done = 0;
    if (!WriteFile(handle_, data, count, &done, nullptr) || done != count) {
      write_error_ = GetLastError() ? GetLastError() : static_cast<std::uint32_t>(ERROR_WRITE_FAULT);
      return OnProgress(written_, expected_);
    }
  }
  written_ += count;
  return OnProgress(written_, expected_);
}

bool OutMemStream::Start(std::uint32_t expected) {
  if (content_.capacity() < expected) content_.reserve(std::min(expected, k_reserve_limit));
  expected_ = expected;
  written_ = static_cast<std::uint32_t>(content_.size());
  return false;
}

bool OutMemStream::Write(const void* data, std::uint32_t count) {
  if (data && count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    content_.insert(content_.end(), bytes, bytes + count);
  }
  written_ += count;
  return OnProgress(written_, expected_);
}

}  // namespace plx::http
