// LegacyCommunicationPort: the message pump of a driver that is not a minifilter, over a device handle its
// owner keeps open (never closed here): an I/O completion port on the handle and controls that use one
// buffer for question and answer. It may be connected, disconnected and connected again.
//
// Thread safety: see communication_ports.h.
#pragma once

#include "guard/drivers/ports/communication_ports.h"

namespace plx::driver_bridge::detail {

class LegacyCommunicationPort final : public ILegacyCommunicationPort {
 public:
  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::LegacyCommunicationPort";
  }
  std::uint32_t Connect(HANDLE device, DWORD concurrent_threads, ULONG_PTR key, DWORD unused) override;
  std::uint32_t Connect(HANDLE device, DWORD concurrent_threads) override;
  std::uint32_t SendControl(DWORD code, void* buffer, DWORD size, LPOVERLAPPED overlapped) override;
  std::uint32_t GetCompletion(DWORD* bytes, std::uint64_t* key, LPOVERLAPPED* overlapped,
                              DWORD milliseconds) override;
  std::uint32_t PostCompletion(DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) override;
  std::uint32_t Disconnect() override;
  bool IsConnected() override { return connected_; }

 private:
  bool connected_ = false;
  DWORD concurrent_threads_ = 0;
  SharedHandle completion_port_;
  HANDLE device_ = nullptr;
};

}  // namespace plx::driver_bridge::detail
