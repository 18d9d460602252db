// DeviceIoControl, ReadFile, WriteFile and CancelIoEx on a device handle: the request a call hands the device,
// the wait or the ERROR_IO_PENDING answer, and the cancellation of what the device holds.
//
// Thread safety: any thread; see device_object.h.
#pragma once

#include "platform/services/detail/device_object.h"

namespace plx::platform::detail {

// One control, read or write on `d` with the Windows call's result and last error. `in`/`in_size` are the
// input (controls and writes), `out`/`out_size` the output (controls and reads).
BOOL device_transfer(device_object& d, device_request::operation op, DWORD code, const void* in, DWORD in_size,
                     void* out, DWORD out_size, LPDWORD bytes, LPOVERLAPPED overlapped);
// CancelIoEx on a device handle: the pending request of `overlapped`, or all of them (null).
BOOL cancel_device_requests(device_object& d, LPOVERLAPPED overlapped);

}  // namespace plx::platform::detail
