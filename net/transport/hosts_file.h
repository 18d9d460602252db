// Removal of the system hosts file's entries that would send a download server elsewhere. The file is
// C:\Windows\System32\drivers\etc\hosts (file-system redirection off, so a 32-bit process on 64-bit Windows
// reaches the real one). A line goes when a name after its address word is the host (without regard to case;
// the text before any "#" only; a CR before the line end is no part of the name); the rest of the file is kept
// byte for byte.
//
// Threading: callers on any thread and in any process of the machine exclude each other through a named
// mutex; the file is replaced by a rename, so readers see the old or the new file.
#pragma once

#include <string>

namespace plx::downloader {

// True when the file was processed (whether or not a line went), false when a failure was logged (tag
// "WinHttp", warning).
bool RemoveHostsEntries(const std::wstring& host);

// Whether one line of a hosts file (without its LF) maps `host` (in the system ANSI code page).
bool HostsLineNamesHost(const std::string& line, const std::string& host);

}  // namespace plx::downloader
