// Small helpers the setup operations share: NTFS compression of a file or folder, the clear run's check of the
// folder it removes, and a wizard slot's answer.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

// Asks NTFS to compress the file or folder with the default format. True on success, with the thread's last
// error 0; false with the last error at the failure's code.
bool SetFileCompression(const std::wstring& path);

// Whether the clear run may remove everything below `folder`: false for an empty or relative path, a drive
// root, and the Windows, system and program-files folders themselves (any letter case, trailing backslashes
// ignored).
bool IsRemovableProgramFolder(const std::wstring& folder);

// What a wizard slot answers for the operation's error code: 3 done (0), 2 cancelled (0xA104), 4 any other.
inline int WizardOutcome(std::uint32_t error_code) { return error_code == 0 ? 3 : error_code == 0xA104 ? 2 : 4; }

}  // namespace plx::mervik
