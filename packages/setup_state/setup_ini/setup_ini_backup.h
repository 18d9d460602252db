// The registry copy of setup.ini: its whole bytes as the REG_BINARY value "SetupIniBackup" of the product's
// registry key under HKEY_LOCAL_MACHINE, from which an unusable file is restored.
//
// Threading: any thread.
#pragma once

#include <string>

namespace plx::mervik {

inline constexpr const wchar_t* kSetupIniBackupValue = L"SetupIniBackup";

// Copies the file's bytes into the registry and flushes the key; false (logged) on any failure.
bool BackupSetupIni(const std::wstring& ini_path);
// Writes the registry copy as the whole new file (creating missing folders); false (logged) when the copy
// cannot be read or written, the file then left as it was.
bool RestoreSetupIni(const std::wstring& ini_path);

}  // namespace plx::mervik
