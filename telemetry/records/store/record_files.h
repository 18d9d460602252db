// The file primitives of the record store: a stream that reads a stored record file under a shared lock
// (so that writers taking exclusive locks wait until it is read), and whole-file helpers for the small
// files beside the records. All stand on the Windows file functions.
//
// Threading: a stream belongs to one thread; the helpers may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/serialization/binary/blob_streams.h"
#include "platform/windows.h"

namespace plx::serialization {

class in_file_stream final : public in_stream_ifc {
 public:
  static constexpr std::uint64_t unknown_size = ~std::uint64_t{0};

  in_file_stream() = default;
  in_file_stream(const in_file_stream&) = delete;
  in_file_stream& operator=(const in_file_stream&) = delete;
  ~in_file_stream() override;

  // Releases a file attached before, then opens `path` (which must exist: a missing record file is never
  // created empty) for reading, shared with readers, writers and deleters, and waits for a shared lock on it.
  // plx::exceptions::error with the system code when it cannot be opened or locked.
  void Open(const std::wstring& path);
  // Releases the lock and closes the file; nothing when none is attached.
  void Close();

  // Exactly `count` bytes at the current position; nothing for a null buffer or a zero count.
  void Read(void* destination, std::size_t count) override;
  // Bytes between the position and the size taken at open; 4294967295 when that does not fit in 32 bits.
  std::size_t Remaining() const override;
  // The size taken at open; 4294967295 when it does not fit in 32 bits.
  std::size_t Size() const override;

 private:
  void require_file() const;

  std::wstring file_name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = unknown_size;
};

}  // namespace plx::serialization

namespace plx::tolbin_client {

// Creates `dir` + "\" + `name` (or `dir` itself for an empty name) without its parents; true when it was
// made or exists already.
bool CreateFolder(const std::wstring& dir, const std::wstring& name);
// All bytes of an existing file, opened sharing reads only; empty when it cannot be opened, is empty or
// cannot be read whole.
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& dir, const std::wstring& name);
// Creates `dir` (a failure is ignored), then creates or truncates the file without sharing and writes all
// bytes; false when the file cannot be made or written.
bool WriteWholeFile(const std::wstring& dir, const std::wstring& name, const std::vector<std::uint8_t>& bytes);

}  // namespace plx::tolbin_client
