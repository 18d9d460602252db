#include "base/files/paths/fs_redirection.h"

#include "base/root/entry_points.h"
#include "platform/modules/modules.h"
#include "platform/processes/threads/threads.h"

namespace plx::files {

fs_redirection::fs_redirection() : wow64_(NtCurrentTeb()->WOW32Reserved != nullptr) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  root::detail::resolve_entry(kernel, "Wow64DisableWow64FsRedirection", disable_);
  root::detail::resolve_entry(kernel, "Wow64RevertWow64FsRedirection", revert_);
}

fs_redirection_auto::fs_redirection_auto() {
  if (wow64_ && disable_ && revert_) disabled_ = disable_(&saved_) != FALSE;
}

fs_redirection_auto::~fs_redirection_auto() {
  if (disabled_) revert_(saved_);
}

}  // namespace plx::files
