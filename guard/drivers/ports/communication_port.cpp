#include "guard/drivers/ports/communication_port.h"

#include "guard/drivers/selection/driver_selector.h"
#include "framework/exceptions/exceptions.h"
#include "guard/drivers/seam/windows_api.h"
#include "platform/security/security.h"
#include "system/processes/security/privileges.h"

namespace plx::driver_bridge::detail {

namespace {

constexpr HRESULT kAlreadyExists = static_cast<HRESULT>(0x800700B7);
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);
constexpr HRESULT kServiceAlreadyRunning = static_cast<HRESULT>(0x80070420);
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x800708CA);
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFF);

}  // namespace

bool LoadFilterDriver(const std::wstring& service) {
  try {
    systools::ThreadPrivileges privileges(true, SE_LOAD_DRIVER_NAME);
    const HRESULT result = GetWindowsApi()->FilterLoad(service.c_str());
    return result == S_OK || result == kAlreadyExists || result == kServiceAlreadyRunning;
  } catch (const exceptions::error&) {
    return false;  // the token lacks the privilege
  }
}

CommunicationPort::~CommunicationPort() {
  if (port_) CloseHandle(port_);
}

HRESULT CommunicationPort::Connect() {
  if (connected_ || port_) return kAlreadyExists;
  const std::wstring name = GetDriverSelector()->SelectPort(type_);
  HRESULT result = GetWindowsApi()->FilterConnectCommunicationPort(name.c_str(), 0, nullptr, 0, nullptr, &port_);
  if (result == S_OK) {
    connected_ = true;
    return S_OK;
  }
  port_ = nullptr;
  if (result != kFileNotFound) return result;
  // The minifilter is not loaded.
  if (!LoadDriver()) return kFileNotFound;
  result = GetWindowsApi()->FilterConnectCommunicationPort(name.c_str(), 0, nullptr, 0, nullptr, &port_);
  if (result == S_OK) {
    connected_ = true;
  } else {
    port_ = nullptr;
  }
  return result;
}

bool CommunicationPort::LoadDriver() {
  if (connected_) return true;
  try {
    systools::ThreadPrivileges privileges(true, SE_LOAD_DRIVER_NAME);
    return LoadFilterDriver(GetDriverSelector()->SelectDriver(type_));
  } catch (const exceptions::error&) {
    return false;
  }
}

SharedHandle CommunicationPort::CreateCompletionPort(DWORD concurrent_threads) {
  if (!connected_) return {};
  completion_threads_ = concurrent_threads;
  completion_port_ = wrappers::make_shared_handle(
      wrappers::win_handle(GetWindowsApi()->CreateIoCompletionPort(port_, nullptr, 0, concurrent_threads)));
  return completion_port_;
}

HRESULT CommunicationPort::SendMessage(void* buffer, DWORD size) {
  if (!connected_) return kNotConnected;
  DWORD returned = 0;
  return GetWindowsApi()->FilterSendMessage(port_, buffer, size, buffer, size, &returned);
}

HRESULT CommunicationPort::SendMessage(void* buffer) { return SendMessage(buffer, kShortMessageSize); }

HRESULT CommunicationPort::GetMessage(void* message, DWORD size, LPOVERLAPPED overlapped) {
  if (!connected_) return kNotConnected;
  return GetWindowsApi()->FilterGetMessage(port_, static_cast<PFILTER_MESSAGE_HEADER>(message), size, overlapped);
}

HRESULT CommunicationPort::ReplyMessage(void* reply, DWORD size) {
  if (!connected_) return kNotConnected;
  return GetWindowsApi()->FilterReplyMessage(port_, static_cast<PFILTER_REPLY_HEADER>(reply), size);
}

HRESULT CommunicationPort::StopCompletionThreads() {
  if (!connected_) return kNotConnected;
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  bool all = true;
  for (DWORD i = 0; i < completion_threads_; ++i) {
    const HANDLE port = completion_port_ ? completion_port_->get() : nullptr;
    all = api->PostQueuedCompletionStatus(port, 0, kStopCompletionKey, nullptr) && all;
  }
  return all ? S_OK : kUnexpected;
}

}  // namespace plx::driver_bridge::detail
