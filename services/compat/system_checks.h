// The machine conditions under which the product cannot be installed or would not work: a stopped or
// missing Base Filtering Engine service or Filter Manager driver, a server system for a consumer edition, a
// services key that cannot be written (Intro), too little free space for the installation folder and
// case-sensitive directories on the way to the product's folders (Install).
//
// Threading: the checker's worker thread.
#pragma once

#include "services/compat/comp_issue_checker.h"

namespace plx::compat {

// BFE, server system, services key, FltMgr.
CompCheckerList MakeIntroCheckers();
// Disk space, case-sensitive folders.
CompCheckerList MakeInstallCheckers();

inline constexpr wchar_t kProbeKey[] = L"SYSTEM\\CurrentControlSet\\services\\plxProbeKey";
// The free space an installation needs.
inline constexpr unsigned long long kRequiredFreeBytes = 2147483648ull;

}  // namespace plx::compat
