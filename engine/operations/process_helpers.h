// Small helpers the setup operations share: NTFS compression of a file or folder.
//
// Threading: any thread.
#pragma once

#include <string>

namespace plx::mervik {

// Asks NTFS to compress the file or folder with the default format. True on success, with the thread's last
// error 0; false with the last error at the failure's code.
bool SetFileCompression(const std::wstring& path);

}  // namespace plx::mervik
