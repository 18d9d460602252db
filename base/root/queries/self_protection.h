// What the product's self-protection driver says of a process: its trust level, asked through the driver's
// device "\\.\plxSP". The device is opened once per process and kept open.
//
// Thread safety: any thread; the first call opens the device (concurrent first callers wait), later calls
// share the handle.
#pragma once

#include "platform/base/types.h"

namespace plx::root {

// The driver's trust level for `process_id`; 1 (trusted) whenever the device cannot be opened, the call
// fails or the answer is not 4 bytes long.
DWORD GetSelfProtectionTrust(DWORD process_id);
// Whether the driver itself answered that `process_id` is trusted (level 1): no device, a failed call or an
// answer of another length is "not trusted" (a caller that cannot be judged gets nothing).
bool HasSelfProtectionTrust(DWORD process_id);
// The driver's public-caller query (7 bytes): true only when it answered all 7 and byte 6 is 0; any other
// outcome leaves the caller to what a public endpoint accepts anyway.
bool IsRefusedAsPublicCaller(DWORD process_id);

namespace detail {
// Closes the kept device handle, so that the next call opens the device again (tests that change
// machines within one process).
void ResetSelfProtectionDevice();
}  // namespace detail

}  // namespace plx::root
