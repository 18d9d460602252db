#include "tools/sign/host_files.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/root/root_init.h"
#include "platform/files/detail/paths.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::sign {

bool is_windows_path(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         path.rfind(L"\\\\", 0) == 0;
}

std::string host_file(const std::wstring& path) {
  if (!is_windows_path(path)) return platform::to_utf8(path);
  platform::detail::host_path host;
  if (platform::detail::windows_to_host(path, host) != ERROR_SUCCESS) {
    throw std::runtime_error("no such path on the machine: " + platform::to_utf8(path));
  }
  return host.path.string();
}

void require_regular_file(const std::string& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (error || !std::filesystem::is_regular_file(status)) throw std::runtime_error("not a regular file: " + file);
}

std::vector<std::uint8_t> read_all(const std::string& file) {
  require_regular_file(file);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  std::ifstream in(file, std::ios::binary);
  if (error || !in) throw std::runtime_error("cannot read " + file);
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  if (std::uintmax_t(in.gcount()) != size) throw std::runtime_error("cannot read " + file);
  return bytes;
}

void write_all(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
}

root_start::root_start() : started_(root::InitCore(1) == ERROR_SUCCESS) {}

root_start::~root_start() {
  if (started_) root::InitCore(0);
}

}  // namespace plx::sign
