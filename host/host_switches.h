// What the host reads from its own command line: the log file and its level (switches "sfx" and "debug")
// and the folders of the settings module (switch "sfxstorage", else the host's own place). Every other
// switch is the engine's.
//
// Thread safety: pure functions over their arguments (ChooseSettingsFolders reads the file system).
#pragma once

#include <string>

#include "script/command_line/command_line.h"

namespace plx::dolbrack {

struct HostLogFile {
  std::wstring path;
  int file_level = 2;
};

// In `log_folder`: "Clear.log" for "/sfx:clear" (exactly that case), "Setup.log" for any other "sfx",
// "Update.log" without it; the file level 0 with "debug", else 2.
HostLogFile ChooseHostLogFile(const mervik::CommandLine& command_line, const std::wstring& log_folder);

// The full Windows path of the host program's own file.
std::wstring HostProgramFile();

struct SettingsFolders {
  std::wstring data;
  std::wstring program;
};

// Both "sfxstorage" when given. Otherwise the data folder is `product_data_folder` and the program folder
// the folder of `host_file`, or its parent when that folder holds no file "config.def".
SettingsFolders ChooseSettingsFolders(const mervik::CommandLine& command_line, const std::wstring& host_file,
                                      const std::wstring& product_data_folder);

}  // namespace plx::dolbrack
