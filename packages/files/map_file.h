// CMapFile: a whole file mapped copy-on-write, read through the memory-file operations over its view. Callers
// may change the view's bytes (entries are decoded in place) without touching the file.
//
// Threading: one thread at a time.
#pragma once

#include <string>

#include "packages/files/gen_file.h"
#include "platform/windows.h"

namespace plx::mervik {

class CMapFile : public CMFile {
 public:
  CMapFile() = default;
  ~CMapFile() override { CMapFile::Close(); }

  // Opens and maps the whole file; 0 or the Windows code (6 when already open), also kept in LastError().
  DWORD OpenMapping(const std::wstring& path);
  std::uint32_t GetSize() override;
  void Close() override;

  std::uint8_t* View() { return data_; }
  void SetDeleteOnClose(bool value) { delete_on_close_ = value; }
  DWORD LastError() const { return last_error_; }
  void SetLastError(DWORD error) { last_error_ = error; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  bool delete_on_close_ = false;
  std::wstring path_;
  DWORD last_error_ = 0;
};

}  // namespace plx::mervik
