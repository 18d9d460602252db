#include "host/host_switches.h"

#include "platform/files/files.h"
#include "platform/modules/modules.h"

namespace plx::dolbrack {

namespace {

const std::wstring* Option(const mervik::CommandLine& command_line, const std::wstring& name) {
  return command_line.FindOption(name.data(), name.size());
}

// The text before the last backslash; the whole text without one.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t at = path.find_last_of(L'\\');
  return at == std::wstring::npos ? path : path.substr(0, at);
}

bool HoldsFile(const std::wstring& folder, const wchar_t* name) {
  const DWORD attributes = GetFileAttributesW((folder + L"\\" + name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring HostProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

HostLogFile ChooseHostLogFile(const mervik::CommandLine& command_line, const std::wstring& log_folder) {
  HostLogFile chosen;
  const std::wstring* sfx = Option(command_line, L"sfx");
  const wchar_t* name = !sfx ? L"Update.log" : (*sfx == L"clear" ? L"Clear.log" : L"Setup.log");
  chosen.path = log_folder + L"\\" + name;
  chosen.file_level = Option(command_line, L"debug") ? 0 : 2;
  return chosen;
}

SettingsFolders ChooseSettingsFolders(const mervik::CommandLine& command_line, const std::wstring& host_file,
                                      const std::wstring& product_data_folder) {
  if (const std::wstring* storage = Option(command_line, L"sfxstorage")) return {*storage, *storage};
  std::wstring program = FolderOf(host_file);
  // A host started from a subfolder of the setup folder finds the setup's definitions one level up.
  if (!HoldsFile(program, L"config.def")) program = FolderOf(program);
  return {product_data_folder, program};
}

}  // namespace plx::dolbrack
