// The message table of "winhttp.dll" (codes 12001 to 12192).
//
// Thread safety: immutable; may be read from any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::platform::detail {

// The English text of a WinHTTP code, without line end; nullptr when the table has none.
const wchar_t* winhttp_message(DWORD code);

}  // namespace plx::platform::detail
