#include "guard/drivers/objects/stream_filter_driver.h"

#include <mutex>
#include <string_view>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/drivers/io/device_io_communication.h"
#include "guard/drivers/ports/legacy_communication_port.h"
#include "guard/drivers/selection/driver_selector.h"

namespace plx::driver_bridge::detail {

namespace {

log::LogSite Site(int line) { return log::LogSite("drvBrg", "8EF62BD7", line); }

constexpr std::uint32_t kDeviceNotAvailable = 4319;
constexpr std::uint32_t kNotConnected = 2250;
constexpr std::uint32_t kInternalError = 1359;
constexpr std::uint32_t kInvalidType = ERROR_INVALID_PARAMETER;  // 87
constexpr std::int32_t kSync = 0;
constexpr std::int32_t kAsync = 1;

const char* TypeText(std::int32_t type) { return type == kAsync ? "async" : "sync"; }

}  // namespace

StreamFilterDriver::StreamFilterDriver(bool is_vpn_redirector)
    : type_(is_vpn_redirector ? DriverType::VpnRedirector : DriverType::StreamFilter) {
  log::Info(Site(__LINE__), "StreamFilterDriver constructor: isVpnRedirector={}, selected DriverType={}",
            is_vpn_redirector, is_vpn_redirector ? "VpnRedirector" : "StreamFilter");
  records_[kSync] = std::make_unique<Record>();
  records_[kAsync] = std::make_unique<Record>();
}

bool StreamFilterDriver::IsDriverLoaded() { return GetDriverSelector()->IsDriverLoaded(type_); }

bool StreamFilterDriver::IsDriverInstalled() { return GetDriverSelector()->IsDriverInstalled(type_); }

StreamFilterDriver::Record* StreamFilterDriver::Find(std::int32_t type) {
  auto it = records_.find(type);
  return it == records_.end() ? nullptr : it->second.get();
}

bool StreamFilterDriver::IsConnected(std::int32_t type) {
  std::shared_lock<std::shared_mutex> shared(lock_);
  const Record* record = Find(type);
  return record && record->connected;
}

std::uint32_t StreamFilterDriver::Connect(std::int32_t type) {
  if (type != kSync && type != kAsync) return kInvalidType;
  {
    std::shared_lock<std::shared_mutex> shared(lock_);
    if (Find(type)->connected) return ERROR_SUCCESS;
  }
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  Record& record = *Find(type);
  if (record.connected) return ERROR_SUCCESS;
  if (!IsDriverLoaded()) {
    log::Warning(Site(__LINE__), "Failed to establish {} connection to the stream filter driver. Driver is not loaded",
                 TypeText(type));
    return kDeviceNotAvailable;
  }
  const std::wstring path =
      GetDriverSelector()->SelectDevice(type_, type == kSync ? DeviceType::StreamFilter_Sync : DeviceType::Default);
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  // The sync connection's reads and writes complete before they return.
  SharedFileHandle handle =
      api->CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, type == kAsync ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!IsValid(handle)) {
    const DWORD error = api->GetLastError();
    log::Warning(Site(__LINE__), "Failed to establish {} connection to the stream filter driver (Error: {})",
                 TypeText(type), error);
    return error ? error : kInternalError;
  }
  record.handle = handle;
  record.io = std::make_shared<DeviceIoCommunication>(path, std::move(handle));
  record.connected = true;
  log::Info(Site(__LINE__), "Established {} connection to the stream filter driver", TypeText(type));
  return ERROR_SUCCESS;
}

void StreamFilterDriver::Disconnect(std::int32_t type) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  if (Find(type)) records_[type] = std::make_unique<Record>();
}

std::uint32_t StreamFilterDriver::OpenPort(std::int32_t type, bool counted, DWORD threads, ULONG_PTR key) {
  // Exclusive: two openings at once must not both create the port.
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  Record* record = Find(type);
  if (!record) return kInvalidType;
  if (!record->connected) return kNotConnected;
  if (!record->port) record->port = std::make_shared<LegacyCommunicationPort>();
  if (!IsValid(record->handle)) return kInternalError;
  const std::uint32_t result = counted ? record->port->Connect(record->handle->get(), threads, key, 0)
                                       : record->port->Connect(record->handle->get(), threads);
  if (result == ERROR_SUCCESS && counted) ++record->port_users;
  return result;
}

std::uint32_t StreamFilterDriver::OpenCommunicationPort(std::int32_t type, DWORD concurrent_threads, ULONG_PTR key,
                                                        DWORD) {
  return OpenPort(type, true, concurrent_threads, key);
}

std::uint32_t StreamFilterDriver::OpenCommunicationPort(std::int32_t type, DWORD concurrent_threads) {
  return OpenPort(type, false, concurrent_threads, 0);
}

std::uint32_t StreamFilterDriver::CloseCommunicationPort(std::int32_t type) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  Record* record = Find(type);
  if (!record) return kInvalidType;
  if (record->port_users <= 0) {
    record->port.reset();
    record->port_users = 0;
  } else {
    --record->port_users;
  }
  return ERROR_SUCCESS;
}

StreamFilterDriver::Record& StreamFilterDriver::Connected(std::int32_t type, const char* what) {
  Record* record = Find(type);
  if (!record) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(kInvalidType),
                            "Invalid connection type specified for stream filter driver {}", what);
  }
  if (!record->connected) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(kNotConnected),
                            "Stream filter driver {} {} not established", TypeText(type),
                            std::string_view(what) == "IO control" ? "connection" : what);
  }
  return *record;
}

StreamFilterDriver::Record& StreamFilterDriver::ForTransfer(std::int32_t type) {
  Record& record = Connected(type, "IO control");
  if (!IsValid(record.handle)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(kNotConnected),
                            "Stream filter driver {} device handle is not initialized", TypeText(type));
  }
  return record;
}

bool StreamFilterDriver::Write(std::int32_t type, const void* buffer, DWORD size, DWORD* written,
                               LPOVERLAPPED overlapped) {
  std::shared_lock<std::shared_mutex> shared(lock_);
  Record& record = ForTransfer(type);
  return GetWindowsApi()->WriteFile(record.handle, buffer, size, written, overlapped);
}

bool StreamFilterDriver::Read(std::int32_t type, void* buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped) {
  std::shared_lock<std::shared_mutex> shared(lock_);
  Record& record = ForTransfer(type);
  return GetWindowsApi()->ReadFile(record.handle, buffer, size, read, overlapped);
}

std::uint32_t StreamFilterDriver::CancelIo(std::int32_t type) {
  std::shared_lock<std::shared_mutex> shared(lock_);
  Record* record = Find(type);
  if (!record) return kInvalidType;
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  if (api->CancelIoEx(record->handle, nullptr)) return ERROR_SUCCESS;
  const DWORD error = api->GetLastError();
  return error ? error : kInternalError;
}

std::shared_ptr<IDeviceIoCommunication> StreamFilterDriver::GetDeviceIo(std::int32_t type) {
  std::shared_lock<std::shared_mutex> shared(lock_);
  return Connected(type, "IO control").io;
}

std::shared_ptr<ILegacyCommunicationPort> StreamFilterDriver::GetCommunicationPort(std::int32_t type) {
  std::shared_lock<std::shared_mutex> shared(lock_);
  return Connected(type, "communication port").port;
}

}  // namespace plx::driver_bridge::detail
