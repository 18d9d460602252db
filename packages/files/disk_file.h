// CUFile: a disk file for the package code, read and written in pieces of at most 4 MiB so that no single
// system call is asked for more. Failures leave a Windows error code in LastError().
//
// Threading: one thread at a time.
#pragma once

#include <string>

#include "packages/files/gen_file.h"
#include "platform/windows.h"

namespace plx::mervik {

class CUFile : public CGenFile {
 public:
  CUFile() = default;
  ~CUFile() override { CUFile::Close(); }
  CUFile(const CUFile&) = delete;
  CUFile& operator=(const CUFile&) = delete;

  // An existing file, read-only, shared. Fails with 6 when already open.
  bool Open(const std::wstring& path);
  // Creates or truncates the file for reading and writing, shared. Fails with 6 when already open.
  bool Create(const std::wstring& path);

  bool Read(void* buffer, std::uint32_t length, std::uint32_t* count) override;
  bool Write(const void* buffer, std::uint32_t length, std::uint32_t* count) override;
  // The block of `length` bytes read from the position; null when the block would pass the end or could not
  // be read whole (with the read's error).
  const std::uint8_t* ReadBlock(std::uint32_t length) override;
  void ReleaseBlock(const std::uint8_t* block) override;
  std::uint32_t Seek(std::int64_t offset, int origin) override;
  void Close() override;
  std::uint32_t GetSize() override;

  void SetDeleteOnClose(bool value) { delete_on_close_ = value; }
  void SetCommitOnClose(bool value) { commit_on_close_ = value; }
  DWORD LastError() const { return last_error_; }

 private:
  bool OpenWith(const std::wstring& path, DWORD access, DWORD disposition);
  bool ReadSize();

  bool written_ = false;
  bool delete_on_close_ = false;
  bool commit_on_close_ = false;
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD last_error_ = 0;
};

}  // namespace plx::mervik
