#include "tests/support/suite_drivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "guard/drivers/objects/trust_caller_check.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"

namespace plx::testing {

platform::machine_profile suite_driver_profile() {
  platform::machine_profile profile;
  profile.document["services"]["pending_ms"] = 0;
  return profile;
}

void set_driver_service(const std::wstring& name, driver_state state, DWORD type) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr) << GetLastError();
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
  if (state == driver_state::missing) {
    if (service) {
      DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return;
  }
  if (!service) {
    const std::wstring image = L"system32\\drivers\\" + name + L".sys";
    service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, type, SERVICE_DEMAND_START,
                             SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr) << GetLastError();
  }
  SERVICE_STATUS status{};
  QueryServiceStatus(service, &status);
  if (state == driver_state::running && status.dwCurrentState == SERVICE_STOPPED) {
    EXPECT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  } else if (state == driver_state::stopped && status.dwCurrentState != SERVICE_STOPPED) {
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

DWORD driver_device::open_path(const std::wstring& remainder, DWORD desired_access, DWORD share_mode) {
  if (remainder != L"\\fltfile" && remainder != L"\\fltfile\\syncFile") return ERROR_FILE_NOT_FOUND;
  return open(desired_access, share_mode);
}

DWORD driver_device::begin_read(const std::shared_ptr<platform::device_request>& request, void* buffer, DWORD& bytes) {
  const std::wstring& path = request->path();
  bytes = std::min<DWORD>(request->output_size(), static_cast<DWORD>(path.size()));
  for (DWORD i = 0; i < bytes; ++i) static_cast<char*>(buffer)[i] = static_cast<char>(path[i]);
  return ERROR_SUCCESS;
}

DWORD driver_device::begin_write(const std::shared_ptr<platform::device_request>&, const void*, DWORD size,
                                 DWORD& bytes) {
  bytes = size;
  return ERROR_SUCCESS;
}

std::shared_ptr<driver_device> numbered_driver_device(const std::wstring& name, const handshake_plan& plan) {
  auto device = std::make_shared<driver_device>();
  std::vector<BYTE> answer(plan.length);
  const std::uint32_t fields[3] = {plan.version, 250701, plan.status};
  for (std::size_t i = 0; i < answer.size() && i < 12; ++i) answer[i] = static_cast<BYTE>(fields[i / 4] >> (8 * (i % 4)));
  device->answer(0x9BB9C004, answer, plan.error);
  device->answer(0x9BB9C008, {});
  platform::register_device(name, device);
  return device;
}

int calls_with(const platform::scripted_device& device, DWORD code) {
  int n = 0;
  for (const auto& call : device.calls()) n += call.code == code ? 1 : 0;
  return n;
}

bool self_protection_device::caller_check(const BYTE* request, DWORD size, std::size_t routine_at) {
  if (!request || size < routine_at + 16) return false;
  std::uint64_t routine = 0, returns_to = 0;
  std::memcpy(&routine, request + routine_at, 8);
  std::memcpy(&returns_to, request + routine_at + 8, 8);
  BYTE record[driver_bridge::detail::kCallerCheckRecordSize] = {};
  std::memcpy(record + 4, &returns_to, 8);
  // The test driver calls what the request names, as the real one does; only the bridge's tests send here.
  auto* check = reinterpret_cast<void (*)(void*, void*, void*)>(static_cast<std::uintptr_t>(routine));
  check(record, nullptr, nullptr);
  std::uint32_t tag = 0, thread = 0;
  std::uint64_t own = 0;
  std::memcpy(&tag, record, 4);
  std::memcpy(&own, record + 12, 8);
  std::memcpy(&thread, record + 20, 4);
  return tag == driver_bridge::detail::kCallerCheckAnswerTag && own == routine && thread == GetCurrentThreadId();
}

DWORD self_protection_device::io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                         DWORD& bytes_returned) {
  const auto* request = static_cast<const BYTE*>(in);
  bool refused = false;
  if (code == 0xB2D60198) refused = !caller_check(request, in_size, 9);
  if (code == 0xB2D601B4) refused = !caller_check(request, in_size, 10);
  const DWORD error = scripted_device::io_control(code, in, in_size, out, out_size, bytes_returned);
  if (!refused) return error;
  ++refused_;
  bytes_returned = 0;
  return ERROR_ACCESS_DENIED;
}

self_protection_driver install_self_protection_devices(const std::wstring& prefix) {
  self_protection_driver driver{std::make_shared<self_protection_device>(), std::make_shared<self_protection_device>()};
  for (const auto& device : {driver.private_device, driver.public_device}) {
    device->answer(0xB2D60198, {});
    device->answer(0xB2D601B4, {});
  }
  platform::register_device(prefix + L"SP", driver.private_device);
  platform::register_device(prefix + L"SP_Open", driver.public_device);
  return driver;
}

}  // namespace plx::testing
