#include "guard/drivers/objects/network_drivers.h"

#include <mutex>
#include <stdexcept>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/drivers/io/device_io_communication.h"
#include "guard/drivers/ports/legacy_communication_port.h"
#include "guard/drivers/selection/driver_selector.h"

namespace plx::driver_bridge::detail {

namespace {

log::LogSite HubSite(int line) { return log::LogSite("drvBrg", "84121C17", line); }
log::LogSite RdrSite(int line) { return log::LogSite("drvBrg", "B51D376B", line); }

constexpr std::uint32_t kNotConnected = 2250;
constexpr std::uint32_t kInternalError = 1359;
constexpr std::uint32_t kObjectNotCreated = 5038;  // the redirector's communication object

// The seam, or null (logged) when the framework cannot give it.
std::shared_ptr<IWindowsApi> SeamOrNone(const log::LogSite& site) {
  try {
    return GetWindowsApi();
  } catch (const std::exception&) {
    log::Warning(site, "Failed to get IWindowsApi instance");
    return nullptr;
  }
}

SharedFileHandle OpenOverlapped(IWindowsApi& api, const std::wstring& path) {
  return api.CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace

NetHubDriver::NetHubDriver() {
  const std::shared_ptr<IDriverSelector> selector = GetDriverSelector();
  records_[0].name = L"NetHub";
  records_[0].path = selector->SelectDevice(DriverType::NetHub, DeviceType::Default);
  records_[1].name = L"Root";
  records_[1].path = selector->SelectDevice(DriverType::NetHub, DeviceType::NetHub_Root);
}

NetHubDriver::~NetHubDriver() {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  for (Record& record : records_) DisconnectLocked(record, true);
}

NetHubDriver::Record& NetHubDriver::At(std::uint32_t connection) {
  if (connection >= records_.size()) throw std::out_of_range("netHub connection number out of range");
  return records_[connection];
}

bool NetHubDriver::IsConnected(std::uint32_t connection) {
  std::shared_lock<std::shared_mutex> shared(lock_);
  return At(connection).connected;
}

std::uint32_t NetHubDriver::ConnectLocked(Record& record) {
  if (record.connected) {
    ++record.references;
    return ERROR_SUCCESS;
  }
  log::Info(HubSite(__LINE__), "Establish {} connection to the netHub driver", record.name);
  const std::shared_ptr<IWindowsApi> api = SeamOrNone(HubSite(__LINE__));
  if (!api) return kInternalError;
  record.handle = OpenOverlapped(*api, record.path);
  DWORD error = api->GetLastError();
  if (!IsValid(record.handle) && error == ERROR_SUCCESS) error = kInternalError;
  if (IsValid(record.handle)) error = ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) {
    log::Warning(HubSite(__LINE__), "Failed to establish {} connection to the netHub driver (Error: {})", record.name,
                 error);
    record.handle.reset();
    return error;
  }
  record.io = std::make_shared<DeviceIoCommunication>(record.path, record.handle);
  record.connected = true;
  record.references = 1;
  return ERROR_SUCCESS;
}

void NetHubDriver::DisconnectLocked(Record& record, bool all) {
  if (record.references == 0) return;
  record.references = all ? 0 : record.references - 1;
  if (record.references > 0) return;
  record.port.reset();
  record.handle.reset();  // the communication object keeps its hold until the next connect replaces it
  record.connected = false;
}

std::uint32_t NetHubDriver::Connect(std::uint32_t connection) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  return ConnectLocked(At(connection));
}

void NetHubDriver::Disconnect(std::uint32_t connection) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  DisconnectLocked(At(connection), false);
}

std::uint32_t NetHubDriver::OpenCommunicationPort(std::uint32_t connection, DWORD concurrent_threads) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  Record& record = At(connection);
  if (!record.connected) return kNotConnected;
  auto port = std::make_shared<LegacyCommunicationPort>();
  record.port = port;
  return port->Connect(record.handle->get(), concurrent_threads);
}

std::uint32_t NetHubDriver::CloseCommunicationPort(std::uint32_t connection) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  Record& record = At(connection);
  if (!record.connected) return kNotConnected;
  record.port.reset();
  return ERROR_SUCCESS;
}

std::shared_ptr<IDeviceIoCommunication> NetHubDriver::GetDeviceIo(std::uint32_t connection) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  Record& record = At(connection);
  if (!record.connected && ConnectLocked(record) != ERROR_SUCCESS) {
    throw exceptions::error("Failed to auto connect to get ioControl");
  }
  return record.io;
}

std::shared_ptr<ILegacyCommunicationPort> NetHubDriver::GetCommunicationPort(std::uint32_t connection) {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  Record& record = At(connection);
  if (!record.connected) throw exceptions::error("No communication port because it's not connected");
  if (!record.port) throw exceptions::error("No communication port opened");
  return record.port;
}

RdrDriver::RdrDriver() : path_(GetDriverSelector()->SelectDevice(DriverType::Rdr, DeviceType::Default)) {}

RdrDriver::~RdrDriver() { Disconnect(); }

bool RdrDriver::IsConnected() {
  std::shared_lock<std::shared_mutex> shared(lock_);
  return connected_;
}

std::uint32_t RdrDriver::Connect() {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  if (connected_) return ERROR_SUCCESS;
  log::Info(RdrSite(__LINE__), "Establish connection to the plxRdr driver");
  const std::shared_ptr<IWindowsApi> api = SeamOrNone(RdrSite(__LINE__));
  if (!api) return kInternalError;
  std::uint32_t result = ERROR_SUCCESS;
  if (path_.empty()) {
    log::Warning(RdrSite(__LINE__), "Device name for plxRdr driver is empty");
    result = ERROR_INVALID_PARAMETER;
  } else {
    handle_ = OpenOverlapped(*api, path_);
    if (!IsValid(handle_)) {
      result = api->GetLastError();
      log::Info(RdrSite(__LINE__), "Failed to create device handle for plxRdr driver: {} (Error: {})", path_, result);
    }
  }
  if (result != ERROR_SUCCESS) {
    log::Warning(RdrSite(__LINE__), "Failed to establish connection to the plxRdr driver (Error: {})", result);
    handle_.reset();
    return result;
  }
  try {
    io_ = std::make_shared<DeviceIoCommunication>(path_, handle_);
  } catch (const std::exception& failure) {
    log::Warning(RdrSite(__LINE__), "Exception creating DeviceIoCommunication for plxRdr driver: {}", failure.what());
    log::Warning(RdrSite(__LINE__), "Failed to create IoControl for plxRdr driver (Error: {})", kObjectNotCreated);
    handle_.reset();
    return kObjectNotCreated;
  }
  connected_ = true;
  return ERROR_SUCCESS;
}

void RdrDriver::Disconnect() {
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  if (!connected_) return;
  io_.reset();
  handle_.reset();
  connected_ = false;
}

std::shared_ptr<IDeviceIoCommunication> RdrDriver::GetDeviceIo() {
  std::shared_lock<std::shared_mutex> shared(lock_);
  return connected_ ? io_ : nullptr;
}

}  // namespace plx::driver_bridge::detail
