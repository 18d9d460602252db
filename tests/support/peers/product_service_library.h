// The service stand-in's interface for the client-library stand-in (tests/support/modules/pxsm_rpc_standin.cpp),
// served beside the task interface on the same endpoint. One procedure:
//   0: entry name (wide string), three i32, a wide text  ->  i32 answer, wide text (the URL parameters)
// Threading: constants only.
#pragma once

#include "platform/rpc/rpc.h"

namespace plx::testing {

inline constexpr GUID k_library_interface_uuid = {
    0x5c0e1f37, 0x2a4b, 0x4d61, {0x9e, 0x12, 0x7b, 0x3a, 0x50, 0xc4, 0x8d, 0x21}};
inline constexpr wchar_t k_library_endpoint[] = L"plxTask";

}  // namespace plx::testing
