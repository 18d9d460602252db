// Starting a browser with a URL, optionally in a profile: the command line built from a registered open
// command, and the start of the first command that starts.
//
// A URL reaches a command line only when it is an http or https URL, with blanks, double quotes, backslashes
// and control characters percent-encoded, so that it stays one argument; a profile holding a double quote
// (or ending in a backslash) is refused. From an elevated process the browser starts with the primary token
// of the active session's user (the limited one under UAC), never with the caller's own.
//
// Thread safety: stateless; any thread (callers use the GUI thread).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::ui::browser {

// The URL as it may stand on a command line: empty when it is not an http or https URL.
std::wstring EncodeUrlForCommandLine(const std::wstring& url);

// The command line that `command` becomes for the family, URL and profile (UTF-16), or none when the URL or
// the profile is refused. A command without "%1" is used without the URL.
std::optional<std::wstring> BuildBrowserCommandLine(DWORD family, const std::wstring& command, const std::wstring& url,
                                                    const std::wstring& profile);

// Starts the first command that starts; false when none does (or the URL or profile is refused, or an
// elevated caller finds no user in the active session).
bool LaunchBrowser(DWORD family, const std::string& url, const std::string& profile,
                   const std::vector<std::wstring>& commands);

}  // namespace plx::ui::browser
