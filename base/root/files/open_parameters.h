// The open flags of the root file layer translated into the parameters of the kernel's and of the native
// create calls, and the self-protection driver's open, which takes the native set.
//
// Threading: pure translation; the driver request may be sent from any thread.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::root::files_detail {

struct open_parameters {
  // Kernel call.
  DWORD access = 0;
  DWORD fallback_access = 0;  // retried on access denied when it differs from `access`
  DWORD share = 0;
  DWORD disposition = 0;
  DWORD flags_and_attributes = 0;
  // Native call.
  DWORD native_disposition = 0;
  DWORD native_attributes = 0;
  DWORD native_options = 0;
};

open_parameters translate_open_flags(DWORD flags);

// Asks the self-protection driver to open `path` (a drive or volume path, optionally after "\\?\") with
// the native parameters. Returns a native status; *handle is the driver's handle on success.
NTSTATUS self_protection_open(const std::wstring& path, DWORD flags, const open_parameters& p, HANDLE* handle);

}  // namespace plx::root::files_detail
