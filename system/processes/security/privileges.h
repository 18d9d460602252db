// Privileges of the process token and scoped privilege changes on the calling thread's token.
//
// `ThreadPrivileges` opens the thread's token (impersonating itself when the thread has none), records the
// state of each privilege before its first change and sets it back at the end of the scope. Its destructor
// never throws: a failure to restore or to end the impersonation is logged; `Restore` does the same work
// and throws instead. A change the system could not make in full (the token lacks the privilege) is a
// failure, not a success.
//
// Thread safety: EnablePrivilege affects every thread without an impersonation token. A ThreadPrivileges
// object changes the calling thread's token only and must be destroyed on the thread that made it.
#pragma once

#include <map>
#include <string>

#include "platform/security/security.h"

namespace plx::systools {

// True when the privilege could be set as asked; `previous_enabled` receives whether it was enabled before.
// Never throws.
bool EnablePrivilege(const wchar_t* name, bool enable, bool* previous_enabled = nullptr);

class ThreadPrivileges {
 public:
  ThreadPrivileges();
  ThreadPrivileges(bool enable, const wchar_t* name);
  ~ThreadPrivileges();
  ThreadPrivileges(const ThreadPrivileges&) = delete;
  ThreadPrivileges& operator=(const ThreadPrivileges&) = delete;

  void Adjust(bool enable, const wchar_t* name);
  // Sets every recorded privilege back, closes the token and ends the impersonation this object started.
  void Restore();

 private:
  HANDLE token_ = nullptr;
  bool impersonating_ = false;
  std::map<std::wstring, bool> previous_;
};

}  // namespace plx::systools
