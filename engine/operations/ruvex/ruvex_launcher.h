// The start of the suite's bug reporter "Ruvex.exe": its command line completed with the installation's
// identity, the product's settings location and the program version, started hidden at idle priority and
// not waited for. The engine's wizard operation and the host program's crash callback both start it here.
//
// Threading: any thread; each call reads the settings, the registry and the setup state afresh.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "products/identity/brands.h"

namespace plx::mervik {

// "pxcfg://settings/Common/PropertyCommunity" (true when unset or unreadable): the user takes part in the
// community, without which no report is started.
bool IsCommunityParticipationEnabled();

// The product code option of the bug reporter: "--product 161" for brand 1 with edition 21 or 22, "--product 5"
// for its other editions, "--product 70" for every other brand.
std::wstring BugReporterProductArgument(branding::Brand brand, std::int32_t edition);

// "major.minor.build.pending" of the installed program and the pending update's version (0 when none);
// empty, logged, when the program version cannot be read.
std::wstring GetProgramVersionText();

// Appends ` --settingspath "<the product's settings location>"` unless the command line holds
// "--settingspath", and ` --version <GetProgramVersionText>` unless it holds "--version" or the text is
// empty.
void AppendSettingsPathAndVersion(std::wstring& command_line);

// Starts the bug reporter `path` (a folder, or a path that is not an existing file, gets "Ruvex.exe"
// appended) with `arguments`, " --guid <guid>" for a non-empty `guid` and the settings path and version.
// 0, or the Windows error of the failed process creation (a missing program is only warned about).
DWORD LaunchRuvex(const std::wstring& path, const std::wstring& guid, const std::wstring& arguments);

}  // namespace plx::mervik
