// The driver kinds' handling of an installed driver file: the temporary name beside it, and setting it aside
// so that it goes at the next boot (Windows may hold the loaded driver's file).
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <string>

#include "script/context/contexts.h"

namespace plx::repository {

// A new unique name "plx<hex>.tmp" in the file's folder.
std::wstring DriverTemporaryName(const std::wstring& file);

// Raises plx::exceptions::error with the last error and "<kind>: unable to <what> driver '<from>' into
// '<to>' with code <text>".
[[noreturn]] void RaiseDriverFileError(const std::wstring& kind, const wchar_t* what, const std::wstring& from,
                                       const std::wstring& to);

// Moves the file to a temporary name that is deleted at the next boot: at once after the commit, else
// staged in the context's transaction. Returns the temporary name; a failed move after the commit raises.
std::wstring SetDriverAside(ActionContext& context, const std::wstring& kind, const std::wstring& file);

// The uninstall kinds' last step: an existing driver file (seen without file-system redirection) set aside
// as above, logged; 0, or the error code of a failed move, which is logged. An empty path does nothing.
std::int32_t RetireDriverFile(ActionContext& context, const std::wstring& kind, const std::wstring& file);

}  // namespace plx::repository
