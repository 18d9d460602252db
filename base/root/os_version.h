// OS facts of the root library: the OsVersion code that classifies the running Windows, the native
// processor architecture and the processor counts.
//
// OsVersion codes: 0 unknown; 1-5 the older 4.x line; 10 NT below 5; 11 NT 5.0; 12 5.1/5.2; 13 6.0; 14 6.1;
// 15 6.2; 16 6.3; 17 6.4 and later 6.x, majors 7-9 and 10 before build 10586; 18-32 the major-10 builds
// from 10586 to 19047; 33 build 22000; 34 22621; 35 22631; 36 26000; 37 build 26200 and every major above
// 10. 15 or more means Windows 8 or later.
//
// Threading: the Detect functions write the published state of root_state.h; they are meant for the level
// starts and init_digest_engines.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plx::root {

// The code for a version as GetVersionEx reports it.
std::uint8_t ClassifyOsVersion(DWORD platform_id, DWORD major, DWORD minor, DWORD build);

// Fills SystemFacts and OsVersion; returns 0.
DWORD DetectOsVersion();
// With OsVersion 15 or more copies the native architecture from the shared user data page and returns
// true; otherwise false.
bool DetectNativeArchitecture();
// Fills LogicalProcessorCount and CoreCount from the logical-processor information. 0, 120 without
// GetLogicalProcessorInformationEx, 8 without memory, or the call's last error.
DWORD CountProcessors();

}  // namespace plx::root
