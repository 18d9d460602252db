// The readers of `PxsmSettingsRpc`'s replies: each reads the outputs that follow a reply's 32-bit result, to
// its end. A reply that is short, too long, or carries a null text where one is required raises
// RPC_X_BAD_STUB_DATA (or RPC_X_NULL_REF_POINTER) and writes none of the caller's outputs; a text for a buffer
// longer than the buffer's count is refused the same way. A text handed out is the caller's to `free`.
//
// Threading: pure functions of their reader.
#pragma once

#include <cstdint>

#include "platform/rpc/rpc.h"

namespace plx::projects::settings_av::rpc::replies {

void ReadContext(platform::rpc::wire_reader& in, platform::rpc::context_wire& handle);
void ReadInt32(platform::rpc::wire_reader& in, std::int32_t* value, std::int32_t* status);
void ReadInt64(platform::rpc::wire_reader& in, std::int64_t* value, std::int32_t* status);
// `buffer` holds `count` characters and the NUL.
void ReadTextIntoBuffer(platform::rpc::wire_reader& in, wchar_t* buffer, std::int32_t count, std::int32_t* status);
// `*text` may receive null (no text came back).
void ReadText(platform::rpc::wire_reader& in, wchar_t** text, std::int32_t* status);
void ReadStatus(platform::rpc::wire_reader& in, std::int32_t* status);

}  // namespace plx::projects::settings_av::rpc::replies
