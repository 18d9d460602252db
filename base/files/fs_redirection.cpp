#include "base/files/fs_redirection.h"

#include "base/environment/dynamic_entry.h"
#include "platform/threads.h"

namespace plx::files {

fs_redirection::fs_redirection() : wow64_(NtCurrentTeb()->WOW32Reserved != nullptr) {
  disable_ = environment::find_entry<disable_function>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  revert_ = environment::find_entry<revert_function>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
}

fs_redirection_auto::fs_redirection_auto() {
  if (wow64_ && disable_ && revert_) disabled_ = disable_(&saved_) != FALSE;
}

fs_redirection_auto::~fs_redirection_auto() {
  if (disabled_) revert_(saved_);
}

}  // namespace plx::files
