// A peer process of the current machine that holds a file open (the file_holder peer program): it opens the
// file with the given access and share mode (creating it when missing) and keeps it open until release(),
// kill() or the end of the object. Started either from the host (no Windows image), or by CreateProcessW from
// a Windows path where the peer is installed (install_peer(..., "file_holder")), as a child with that image.
//
// Thread safety: one test thread uses an object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/base/types.h"

namespace plx::testing {

class file_holder {
 public:
  file_holder(const std::filesystem::path& machine_root, const std::string& windows_path, DWORD access,
              DWORD share);
  file_holder(const std::wstring& image, const std::wstring& windows_path, DWORD access, DWORD share);
  ~file_holder();
  file_holder(const file_holder&) = delete;
  file_holder& operator=(const file_holder&) = delete;

  // "ready" once the peer holds the file, else "error <code>".
  const std::string& status() const { return status_; }
  // Lets the peer close the file and end.
  void release();
  void kill();
  // The machine's id of the peer.
  DWORD pid() const { return machine_pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  DWORD machine_pid_ = 0;
  HANDLE process_ = nullptr;     // started by CreateProcessW
  HANDLE stdin_write_ = nullptr;
  std::string status_;
};

}  // namespace plx::testing
