// What the host does after the crash guard wrote a dump of a crashed setup: unless the user turned the
// product's community participation off, it starts the bug reporter "Ruvex.exe" from the host's folder
// (through the engine's launcher, which adds the settings location and the program version) to send the
// dumps and the report.
//
// Thread safety: OnSetupCrash on the crash guard's thread; BugReportArguments is a pure function.
#pragma once

#include <string>

#include "base/files/operations/file_info.h"
#include "products/identity/brands.h"

namespace plx::dolbrack {

// "--product 70" for the Xal brand, else "--product 5"; " --version a.b.c.d" when `host_version` has a
// non-zero part; then " --send dumps|report --path \"<data folder without trailing backslash>\"" and
// " --logpath \"<log folder>\"".
std::wstring BugReportArguments(branding::Brand brand, const files::file_version& host_version,
                                std::wstring data_folder, const std::wstring& log_folder);

// The crash guard's callback.
void OnSetupCrash();

}  // namespace plx::dolbrack
