#include "tests/support/program_standin.h"

#include <filesystem>
#include <fstream>

#include "platform/files/detail/paths.h"
#include "platform/objects/objects.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_standin_files.h"

namespace plx::testing {

namespace fs = std::filesystem;
using standin_files::file;

void install_program_standin(const std::wstring& windows_path) {
  platform::detail::host_path host;
  ASSERT_EQ(platform::detail::windows_to_host(windows_path, host), 0u) << platform::to_utf8(windows_path);
  install_peer(host.path, "program_standin");
}

void plan_program_standin(const std::wstring& image_name, const std::vector<std::string>& runs) {
  fs::create_directories(file(image_name, ".plan").parent_path());
  std::ofstream out(file(image_name, ".plan"), std::ios::trunc);
  for (const std::string& run : runs) out << run << '\n';
}

std::vector<std::wstring> program_standin_runs(const std::wstring& image_name) {
  std::vector<std::wstring> runs;
  std::ifstream in(file(image_name, ".runs"));
  for (std::string line; std::getline(in, line);) runs.push_back(platform::from_utf8(line));
  return runs;
}

std::vector<bool> program_standin_elevations(const std::wstring& image_name) {
  std::vector<bool> runs;
  std::ifstream in(file(image_name, ".tokens"));
  for (std::string line; std::getline(in, line);) runs.push_back(line == "elevated");
  return runs;
}

HANDLE program_standin_ran_event(const std::wstring& image_name) {
  return CreateEventW(nullptr, TRUE, FALSE, standin_files::ran_event(image_name).c_str());
}

DWORD program_standin_child(const std::wstring& image_name) {
  std::ifstream in(file(image_name, ".child"));
  DWORD pid = 0;
  in >> pid;
  return pid;
}

}  // namespace plx::testing
