// CommunicationPort: the Filter Manager port of a minifilter driver of one type, named by the driver
// selector; connecting loads the minifilter when it is not loaded. LoadFilterDriver is the load proper,
// which the selector uses too. CommunicationPortInjector turns a minifilter driver's interface into a port
// by forwarding each port operation to an embedded CommunicationPort of the driver's type.
//
// Thread safety: see communication_ports.h; the port is connected once and never disconnected.
#pragma once

#include "guard/drivers/ports/communication_ports.h"
#include "guard/drivers/driver_types.h"

namespace plx::driver_bridge::detail {

// FilterLoad of `service` under SeLoadDriverPrivilege; true when it loaded or was loaded already.
bool LoadFilterDriver(const std::wstring& service);

class CommunicationPort final : public ICommunicationPort {
 public:
  explicit CommunicationPort(DriverType type) : type_(type) {}
  ~CommunicationPort() override;
  CommunicationPort(const CommunicationPort&) = delete;
  CommunicationPort& operator=(const CommunicationPort&) = delete;

  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::CommunicationPort";
  }
  HRESULT Connect() override;
  bool LoadDriver() override;
  SharedHandle CreateCompletionPort(DWORD concurrent_threads) override;
  HRESULT SendMessage(void* buffer, DWORD size) override;
  HRESULT SendMessage(void* buffer) override;
  HRESULT GetMessage(void* message, DWORD size, LPOVERLAPPED overlapped) override;
  HRESULT ReplyMessage(void* reply, DWORD size) override;
  HRESULT StopCompletionThreads() override;
  bool IsConnected() override { return connected_; }

 private:
  bool connected_ = false;
  DWORD completion_threads_ = 0;
  HANDLE port_ = nullptr;
  const DriverType type_;
  SharedHandle completion_port_;
};

template <class I>
class CommunicationPortInjector : public I {
 public:
  explicit CommunicationPortInjector(DriverType type) : port_(type) {}

  HRESULT Connect() override { return port_.Connect(); }
  bool LoadDriver() override { return port_.LoadDriver(); }
  SharedHandle CreateCompletionPort(DWORD threads) override { return port_.CreateCompletionPort(threads); }
  HRESULT SendMessage(void* buffer, DWORD size) override { return port_.SendMessage(buffer, size); }
  HRESULT SendMessage(void* buffer) override { return port_.SendMessage(buffer); }
  HRESULT GetMessage(void* message, DWORD size, LPOVERLAPPED overlapped) override {
    return port_.GetMessage(message, size, overlapped);
  }
  HRESULT ReplyMessage(void* reply, DWORD size) override { return port_.ReplyMessage(reply, size); }
  HRESULT StopCompletionThreads() override { return port_.StopCompletionThreads(); }
  bool IsConnected() override { return port_.IsConnected(); }

 private:
  CommunicationPort port_;
};

}  // namespace plx::driver_bridge::detail
