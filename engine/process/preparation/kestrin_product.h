// The acquired company's antivirus as the run removes it (MervikProcess::RemoveKestrinProduct): where it is
// recorded, and a hook that tests use to follow the wait for its uninstaller.
//
// Threading: the hook is set before the run and called on the run's main thread.
#pragma once

#include <functional>

namespace plx::mervik {

inline constexpr const wchar_t* kKestrinKey = L"SOFTWARE\\Kestrinwerk";
inline constexpr const wchar_t* kKestrinRootValue = L"RootPath";

// Called after each poll's pause with the poll's number (0 for the first), before "RootPath" is read again;
// an empty function (the default) removes the hook.
void SetKestrinPollHook(std::function<void(int poll)> hook);

}  // namespace plx::mervik
