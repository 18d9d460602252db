#include "guard/drivers/ports/legacy_communication_port.h"

#include "guard/drivers/seam/windows_api.h"

namespace plx::driver_bridge::detail {

namespace {

constexpr std::uint32_t kNotConnected = 2250;
constexpr std::uint32_t kObjectNotCreated = 5038;

}  // namespace

std::uint32_t LegacyCommunicationPort::Connect(HANDLE device, DWORD concurrent_threads, ULONG_PTR key, DWORD) {
  if (connected_) return kObjectNotCreated;
  device_ = device;
  concurrent_threads_ = concurrent_threads;
  const HANDLE port = GetWindowsApi()->CreateIoCompletionPort(device, nullptr, key, concurrent_threads);
  if (!port) return kObjectNotCreated;
  completion_port_ = wrappers::make_shared_handle(wrappers::win_handle(port));
  connected_ = true;
  return ERROR_SUCCESS;
}

std::uint32_t LegacyCommunicationPort::Connect(HANDLE device, DWORD concurrent_threads) {
  return Connect(device, concurrent_threads, 0, 0);
}

std::uint32_t LegacyCommunicationPort::SendControl(DWORD code, void* buffer, DWORD size, LPOVERLAPPED overlapped) {
  if (!connected_) return kNotConnected;
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  DWORD returned = 0;
  if (api->DeviceIoControl(device_, code, buffer, size, buffer, size, &returned, overlapped)) return ERROR_SUCCESS;
  return api->GetLastError();
}

std::uint32_t LegacyCommunicationPort::GetCompletion(DWORD* bytes, std::uint64_t* key, LPOVERLAPPED* overlapped,
                                                     DWORD milliseconds) {
  if (!connected_) return kNotConnected;
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  DWORD transferred = 0;
  ULONG_PTR completion_key = 0;
  if (!api->GetQueuedCompletionStatus(completion_port_->get(), &transferred, &completion_key, overlapped,
                                      milliseconds)) {
    return api->GetLastError();
  }
  if (bytes) *bytes = transferred;
  if (key) *key = completion_key;
  return ERROR_SUCCESS;
}

std::uint32_t LegacyCommunicationPort::PostCompletion(DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) {
  if (!connected_) return kNotConnected;
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  if (api->PostQueuedCompletionStatus(completion_port_->get(), bytes, key, overlapped)) return ERROR_SUCCESS;
  return api->GetLastError();
}

std::uint32_t LegacyCommunicationPort::Disconnect() {
  if (!connected_) return kNotConnected;
  if (!completion_port_) return kObjectNotCreated;
  completion_port_.reset();
  connected_ = false;
  return ERROR_SUCCESS;
}

}  // namespace plx::driver_bridge::detail
