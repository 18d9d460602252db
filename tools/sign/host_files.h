// Files the test tools read and write: a Windows path ("C:\...", "\\...") names the file on the machine of
// DORAD_MACHINE_ROOT, anything else a host file. Whole files are read with one sized read, never byte by
// byte. The tools also start the root library as the engine's init does, so that digests run on the
// processor's block transforms.
//
// Threading: the tools' main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::sign {

bool is_windows_path(const std::wstring& path);
// The host file a path names: itself, or the machine's file for a Windows path. Throws when the machine has
// no such path.
std::string host_file(const std::wstring& path);
// Throws unless the host file is a regular file: a pipe, a device or a folder would block or mislead a reader.
void require_regular_file(const std::string& file);
// The whole regular file (anything else is refused before it is opened).
std::vector<std::uint8_t> read_all(const std::string& file);
void write_all(const std::string& file, const std::vector<std::uint8_t>& bytes);

// Starts the root library's core for the tool's lifetime.
class root_start {
 public:
  root_start();
  ~root_start();
  root_start(const root_start&) = delete;
  root_start& operator=(const root_start&) = delete;

 private:
  bool started_;
};

}  // namespace plx::sign
