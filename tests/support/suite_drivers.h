// The suite's kernel drivers as simulated objects of the tests: their services in the machine's service
// database (missing, stopped or running, per test) and their devices, answering the controls the driver
// bridge sends as the test plans them. The machine runs no driver code; these objects play the drivers'
// part in the test process.
//
// Thread safety: set up on the test's thread; the devices may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/machine.h"
#include "platform/services/devices/devices.h"
#include "platform/services/service_manager/services.h"

namespace plx::testing {

enum class driver_state { missing, stopped, running };

// A profile whose simulated services leave their pending states at once.
platform::machine_profile suite_driver_profile();

// Creates (or deletes) the driver's service so that it is in `state`; `type` SERVICE_KERNEL_DRIVER or
// SERVICE_FILE_SYSTEM_DRIVER (a minifilter).
void set_driver_service(const std::wstring& name, driver_state state, DWORD type = SERVICE_FILE_SYSTEM_DRIVER);

// The planned answer of the API-version handshake (control 0x9BB9C004, 12 bytes).
struct handshake_plan {
  std::uint32_t version = 250701;
  std::uint32_t status = 0;
  DWORD length = 12;  // bytes returned
  DWORD error = 0;    // a failing control
};

// A device of the suite's drivers that also opens the stream filter's paths below it ("\fltfile",
// "\fltfile\syncFile"), answers reads with the path its handle was opened with and takes every write.
class driver_device : public platform::scripted_device {
 public:
  DWORD open_path(const std::wstring& remainder, DWORD desired_access, DWORD share_mode) override;
  DWORD begin_read(const std::shared_ptr<platform::device_request>& request, void* buffer, DWORD& bytes) override;
  DWORD begin_write(const std::shared_ptr<platform::device_request>& request, const void* buffer, DWORD size,
                    DWORD& bytes) override;
};

// A device of a numbered driver answering the handshake as planned and the release control 0x9BB9C008;
// its calls count both. Registered under `name` ("PLXMonFlt1").
std::shared_ptr<driver_device> numbered_driver_device(const std::wstring& name, const handshake_plan& plan = {});
// How many of the device's calls had `code`.
int calls_with(const platform::scripted_device& device, DWORD code);

// A device of the self-protection driver: it records every control and answers as planned (answer()), and
// answers the trust requests (0xB2D60198, 0xB2D601B4) only when the caller check succeeds: it calls the
// routine whose address the request carries, on the calling thread, with a record naming the request's
// return address, and checks the answer tag, the routine's address and the thread id written back.
class self_protection_device : public platform::scripted_device {
 public:
  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override;
  // Caller checks that failed so far.
  int refused_checks() const { return refused_; }

 private:
  bool caller_check(const BYTE* request, DWORD size, std::size_t routine_at);
  std::atomic<int> refused_{0};
};

struct self_protection_driver {
  std::shared_ptr<self_protection_device> private_device;  // "\\.\PLXSP"
  std::shared_ptr<self_protection_device> public_device;   // "\\.\PLXSP_Open"
};
// Registers both devices of the brand `prefix` (upper case, "PLX") and plans success for the trust requests.
self_protection_driver install_self_protection_devices(const std::wstring& prefix = L"PLX");

}  // namespace plx::testing
