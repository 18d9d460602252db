// The registry copy of setup.ini: its whole bytes as the REG_BINARY value "SetupIniBackup" of the product's
// registry key under HKEY_LOCAL_MACHINE, from which the state reader restores an unusable file.
//
// Threading: any thread.
#pragma once

#include <string>

namespace plx::mervik {

inline constexpr const wchar_t* kSetupIniBackupValue = L"SetupIniBackup";

// Copies the file's bytes into the registry and flushes the key; false (logged) on any failure.
bool BackupSetupIni(const std::wstring& ini_path);

}  // namespace plx::mervik
