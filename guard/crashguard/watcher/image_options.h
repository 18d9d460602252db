// The clean-up of the executable's image options: a user-mode stack trace database that the crash guard
// switched on ("GlobalFlag" bit 0x1000, with the switch time in "CrashGuardUms") is switched off again once it
// is more than 48 hours old, and its size value removed.
//
// Threading: any thread (the watcher thread at its start).
#pragma once

#include <string>

namespace plx::crashguard::detail {

// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\" and the image's file name.
std::wstring ImageOptionsKey(const std::wstring& image_path);
// Registry failures are ignored.
void CleanUpImageOptions(const std::wstring& key_path);

}  // namespace plx::crashguard::detail
