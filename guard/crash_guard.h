// The crash guard as the setup reaches it: the process-wide module that writes a dump of the running
// process. It is linked in by whoever provides it, through AcquireCrashGuard; without one, a requested dump
// is one warning line and nothing else.
//
// Threading: any thread.
#pragma once

namespace plx::guard {

class ICrashGuard {
 public:
  virtual ~ICrashGuard() = default;
  // A dump of the running process now, with `comment` (may be null); false when none was written.
  virtual bool ManualDump(const wchar_t* comment) = 0;
};

namespace detail {
// Defined by the module's provider; absent, there is no crash guard.
[[gnu::weak]] ICrashGuard* AcquireCrashGuard();
}  // namespace detail

// False, with a warning, when there is no crash guard.
bool RequestManualDump(const wchar_t* comment);

}  // namespace plx::guard
