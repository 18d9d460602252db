// A peer process of the current machine that holds a file open (the file_holder peer program): it opens the
// file with the given access and share mode (creating it when missing) and keeps it open until release(),
// kill() or the end of the object.
//
// Thread safety: one test thread uses an object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/types.h"

namespace plx::testing {

class file_holder {
 public:
  file_holder(const std::filesystem::path& machine_root, const std::string& windows_path, DWORD access,
              DWORD share);
  ~file_holder();
  file_holder(const file_holder&) = delete;
  file_holder& operator=(const file_holder&) = delete;

  // "ready" once the peer holds the file, else "error <code>".
  const std::string& status() const { return status_; }
  // Lets the peer close the file and end.
  void release();
  void kill();

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string status_;
};

}  // namespace plx::testing
