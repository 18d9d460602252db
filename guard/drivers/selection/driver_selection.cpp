#include "guard/drivers/selection/driver_selection.h"

#include <array>
#include <optional>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/drivers/ports/communication_port.h"
#include "guard/drivers/selection/connection_handshake.h"
#include "guard/drivers/selection/driver_names.h"
#include "guard/drivers/seam/windows_api.h"
#include "platform/base/native.h"
#include "platform/base/wide.h"
#include "tasks/quorvix/ring.h"

namespace plx::driver_bridge::detail {

namespace {

log::LogSite Site(int line) { return log::LogSite("drvBrg", "38265B9D", line); }

constexpr DWORD kEnumerateRight = 4;        // SC_MANAGER_ENUMERATE_SERVICE
constexpr DWORD kServiceQueryRights = 0x104;  // SERVICE_QUERY_STATUS | SERVICE_USER_DEFINED_CONTROL
constexpr DWORD kShutdownInProgress = 1115;
constexpr DWORD kServiceDoesNotExist = 1060;
constexpr std::uint32_t kLastNumber = 2;

bool IsNumbered(DriverType type) { return type == DriverType::MonitorFilter || type == DriverType::StreamFilter; }

SharedFileHandle OpenDevice(IWindowsApi& api, const std::wstring& path) {
  return api.CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string MessageText(DWORD code) {
  wchar_t buffer[512];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                      0, buffer, 512, nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return platform::to_utf8(text);
}

}  // namespace

DriverSelector::DriverSelector() {
  unload_registration_ =
      quorvix::Ring::Instance().Notifications().Subscribe(quorvix::event_full_unload, [this] { ReleaseAll(); });
}

DriverSelector::~DriverSelector() {
  quorvix::Ring::Instance().Notifications().Unsubscribe(quorvix::event_full_unload, unload_registration_);
}

std::uint32_t DriverSelector::Connect(DriverType type, DeviceType device) {
  std::lock_guard<std::mutex> guard(lock_);
  if (auto it = selected_.find(type); it != selected_.end()) return it->second;
  log::Info(Site(__LINE__), "Iterate drivers to find the best fitting and compatible one");
  std::optional<std::uint32_t> accepted;
  for (std::uint32_t number = 0; number <= kLastNumber && !accepted; ++number) {
    if (!IsNumbered(type)) {
      accepted = number;
      break;
    }
    const std::wstring name = DriverServiceName(type, number);
    const std::wstring path = detail::SelectDevice(type, device, number);
    log::Info(Site(__LINE__), "Validate compatibility of driver '{}' (Number {}) and device '{}'", name, number, path);
    if (!CheckInstalled(type, number)) {
      log::Warning(Site(__LINE__), "Driver '{}' (Number {}) is not installed", name, number);
      continue;
    }
    if (!CheckLoaded(type, number)) {
      log::Info(Site(__LINE__), "Driver '{}' (Number {}) is not loaded - Going to load it", name, number);
      if (!LoadFilterDriver(name)) {
        log::Warning(Site(__LINE__), "Driver '{}' (Number {}) is unable to get loaded", name, number);
        continue;
      }
    }
    const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
    const SharedFileHandle handle = OpenDevice(*api, path);
    if (!IsValid(handle)) {
      log::Warning(Site(__LINE__), "Wasn't able to open a device handle for driver '{}' (Number {}) (Error: {})", name,
                   number, api->GetLastError());
      continue;
    }
    std::array<std::uint8_t, kHandshakeSize> record = HandshakeRequest();
    DWORD returned = 0;
    if (!api->DeviceIoControl(handle->get(), kHandshakeControl, record.data(), kHandshakeSize, record.data(),
                              kHandshakeSize, &returned, nullptr)) {
      log::Warning(Site(__LINE__), "Failed to establish connection with driver '{}' (Number {}) (Error: {})", name,
                   number, api->GetLastError());
      continue;
    }
    const HandshakeAnswer answer = ReadHandshakeAnswer(record.data(), returned);
    if (!answer.complete) {
      log::Warning(Site(__LINE__),
                   "Failed to get the entire driver '{}' (Number {}) establish connection result (Size received: {} - "
                   "Size expected: {})",
                   name, number, returned, kHandshakeSize);
      Release(type, number);
      continue;
    }
    if (answer.status != 0) {
      const DWORD error = RtlNtStatusToDosError(static_cast<NTSTATUS>(answer.status));
      log::Info(Site(__LINE__), "The driver '{}' (Number {}) refused the connection (0x{:08X} - {})", name, number,
                answer.status, MessageText(error));
      Release(type, number);
      continue;
    }
    if (answer.driver_version != answer.engine_version) {
      log::Warning(Site(__LINE__),
                   "Unable to communicate with driver '{}' (Number {}) as it has incompatible API version (Driver: {} - "
                   "Service: {})",
                   name, number, answer.driver_version, answer.engine_version);
      Release(type, number);
      continue;
    }
    accepted = number;
  }
  if (!accepted) {
    log::Error(Site(__LINE__), "Failed to find any compatible driver to establish a connection");
    throw exceptions::error("Failed to find any compatible driver to establish a connection");
  }
  log::Info(Site(__LINE__), "Successful selected driver '{}' (Number {}) for establishing connection",
            DriverServiceName(type, *accepted), *accepted);
  selected_[type] = *accepted;
  return *accepted;
}

void DriverSelector::Release(DriverType type, std::uint32_t number) {
  log::Debug(Site(__LINE__), "Release the driver reference in driver selector");
  if (!IsNumbered(type)) return;
  try {
    const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
    const SharedFileHandle handle = OpenDevice(*api, detail::SelectDevice(type, DeviceType::Default, number));
    if (!IsValid(handle)) {
      log::Warning(Site(__LINE__), "Wasn't able to open a device handle for driver number {} (Error: {})", number,
                   api->GetLastError());
      return;
    }
    DWORD returned = 0;
    if (!api->DeviceIoControl(handle->get(), kReleaseControl, nullptr, 0, nullptr, 0, &returned, nullptr)) {
      log::Warning(Site(__LINE__), "Failed to release connection with driver '{}' (Number {}) (Error: {})",
                   DriverServiceName(type, number), number, api->GetLastError());
    }
  } catch (const std::exception& failure) {
    log::Warning(Site(__LINE__), failure, "Failed to release connection with driver number {}", number);
  }
}

void DriverSelector::ReleaseAll() {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [type, number] : selected_) Release(type, number);
}

bool DriverSelector::CheckInstalled(DriverType type, std::uint32_t number) {
  const std::wstring name = DriverServiceName(type, number);
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  const SharedServiceHandle manager = api->OpenSCManager(nullptr, nullptr, kEnumerateRight);
  if (!RawHandle(manager)) {
    const DWORD error = api->GetLastError();
    if (error == kShutdownInProgress) return false;
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "Failed to open service manager for driver service '{}' (Number {}) while installation "
                            "check (Error: {})",
                            name, number, error);
  }
  const SharedServiceHandle service = api->OpenService(manager, name.c_str(), kServiceQueryRights);
  if (RawHandle(service)) return true;
  const DWORD error = api->GetLastError();
  if (error == kServiceDoesNotExist || error == kShutdownInProgress) return false;
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                          "Failed to open driver service '{}' (Number {}) while installation check (Error: {})", name,
                          number, error);
}

bool DriverSelector::CheckLoaded(DriverType type, std::uint32_t number) {
  const std::wstring name = DriverServiceName(type, number);
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  const SharedServiceHandle manager = api->OpenSCManager(nullptr, nullptr, kEnumerateRight);
  if (!RawHandle(manager)) {
    const DWORD error = api->GetLastError();
    if (error == kShutdownInProgress) return DeviceFallback(type, number);
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "Failed to open service manager for driver service '{}' (Number {}) while load check "
                            "(Error: {})",
                            name, number, error);
  }
  const SharedServiceHandle service = api->OpenService(manager, name.c_str(), kServiceQueryRights);
  if (!RawHandle(service)) {
    const DWORD error = api->GetLastError();
    if (error == kShutdownInProgress) return DeviceFallback(type, number);
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "Failed to open driver service '{}' (Number {}) while load check (Error: {})", name, number,
                            error);
  }
  SERVICE_STATUS status{};
  if (!api->QueryServiceStatus(service, &status)) {
    const DWORD error = api->GetLastError();
    if (error == kShutdownInProgress) return DeviceFallback(type, number);
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "Failed to query driver service '{}' (Number {}) status while load check (Error: {})", name,
                            number, error);
  }
  return status.dwCurrentState != SERVICE_STOPPED;
}

bool DriverSelector::DeviceFallback(DriverType type, std::uint32_t number) {
  try {
    const std::wstring path = detail::SelectDevice(type, DeviceType::Default, number);
    const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
    if (IsValid(OpenDevice(*api, path))) return true;
    const DWORD error = api->GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME) {
      log::Debug(Site(__LINE__),
                 "Could not open device '{}' for driver '{}' (Number {}) during fallback check (Error: {}). Assuming "
                 "driver is not loaded.",
                 path, DriverServiceName(type, number), number, error);
    }
    return false;
  } catch (const std::exception& failure) {
    log::Debug(Site(__LINE__), failure,
               "Exception while try to open deviceCould not open device. Assuming driver is not loaded.");
    return false;
  }
}

std::wstring DriverSelector::SelectPort(DriverType type) {
  try {
    const std::uint32_t number = Connect(type, DeviceType::Default);
    return PortName(type, number, ThisBrandNames());
  } catch (const std::exception& failure) {
    log::Error(Site(__LINE__), failure, "Failed to select port for driver type {}", DriverTypeToString(type));
    throw;
  }
}

std::wstring DriverSelector::SelectDriver(DriverType type) {
  return DriverServiceName(type, Connect(type, DeviceType::Default));
}

std::wstring DriverSelector::SelectDevice(DriverType type, DeviceType device) {
  std::uint32_t number = 0;
  try {
    number = Connect(type, device);
  } catch (const std::exception& failure) {
    log::Error(Site(__LINE__), failure, "Failed to select device for driver type {} and device {}",
               DriverTypeToString(type), DeviceTypeToString(device));
    throw;
  }
  try {
    return detail::SelectDevice(type, device, number);
  } catch (const std::exception& failure) {
    log::Error(Site(__LINE__), failure, "Failed to select device for driver type {}, device {} and number {}",
               DriverTypeToString(type), DeviceTypeToString(device), number);
    throw;
  }
}

std::wstring DriverSelector::SelectDevice(DriverType type) { return SelectDevice(type, DeviceType::Default); }

bool DriverSelector::IsDriverLoaded(DriverType type) {
  try {
    const std::uint32_t number = Connect(type, DeviceType::Default);
    return CheckInstalled(type, number) && CheckLoaded(type, number);
  } catch (const std::exception& failure) {
    log::Error(Site(__LINE__), failure, "Failed to check if driver is loaded for driver type {}",
               DriverTypeToString(type));
    throw;
  }
}

bool DriverSelector::IsDriverInstalled(DriverType type) {
  try {
    return CheckInstalled(type, Connect(type, DeviceType::Default));
  } catch (const std::exception& failure) {
    log::Error(Site(__LINE__), failure, "Failed to check if driver is installed for driver type {}",
               DriverTypeToString(type));
    throw;
  }
}

std::shared_ptr<IDriverSelector> GetDriverSelector() { return quorvix::GetInstance<IDriverSelector>(); }

}  // namespace plx::driver_bridge::detail
