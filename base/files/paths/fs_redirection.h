// The guard that switches WOW64 file-system redirection off for a scope, so that a 32-bit process on 64-bit
// Windows sees the real System32. Outside WOW64, or where the system lacks the switch, it does nothing.
//
// Thread safety: redirection is a per-thread state; a guard is created and destroyed on one thread.
#pragma once

#include "platform/base/types.h"

namespace plx::files {

class fs_redirection {
 public:
  virtual ~fs_redirection() = default;
  fs_redirection(const fs_redirection&) = delete;
  fs_redirection& operator=(const fs_redirection&) = delete;

  bool running_under_wow64() const { return wow64_; }
  bool redirection_disabled() const { return disabled_; }

 protected:
  fs_redirection();

  using disable_function = BOOL(WINAPI*)(PVOID*);
  using revert_function = BOOL(WINAPI*)(PVOID);

  bool wow64_ = false;
  bool disabled_ = false;
  PVOID saved_ = nullptr;
  disable_function disable_ = nullptr;
  revert_function revert_ = nullptr;
};

class fs_redirection_auto : public fs_redirection {
 public:
  fs_redirection_auto();
  ~fs_redirection_auto() override;
};

}  // namespace plx::files
