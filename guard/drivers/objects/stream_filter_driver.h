// StreamFilterDriver: the stream filter driver object, or its VPN redirector flavour (same interface and
// naming). Two independent connections, sync (0, a handle without FILE_FLAG_OVERLAPPED on the "\syncFile"
// path) and async (1, overlapped, on the "\fltfile" path), each with its communication object and an
// optional message port over its device handle, whose openings are counted.
//
// Thread safety: connects, disconnects and port closing take the lock exclusively; queries, port opening,
// reads, writes and cancellation take it shared (the port-user count is atomic for that reason).
#pragma once

#include <atomic>
#include <map>
#include <shared_mutex>

#include "guard/drivers/driver_interfaces.h"
#include "guard/drivers/driver_types.h"
#include "guard/drivers/seam/windows_api.h"

namespace plx::driver_bridge::detail {

class StreamFilterDriver final : public IStreamFilterDriver {
 public:
  explicit StreamFilterDriver(bool is_vpn_redirector);
  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::StreamFilterDriver";
  }
  bool IsDriverLoaded() override;
  bool IsDriverInstalled() override;
  bool IsConnected(std::int32_t type) override;
  std::uint32_t Connect(std::int32_t type) override;
  void Disconnect(std::int32_t type) override;
  std::uint32_t OpenCommunicationPort(std::int32_t type, DWORD concurrent_threads, ULONG_PTR key,
                                      DWORD unused) override;
  std::uint32_t OpenCommunicationPort(std::int32_t type, DWORD concurrent_threads) override;
  std::uint32_t CloseCommunicationPort(std::int32_t type) override;
  bool Write(std::int32_t type, const void* buffer, DWORD size, DWORD* written, LPOVERLAPPED overlapped) override;
  bool Read(std::int32_t type, void* buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped) override;
  std::uint32_t CancelIo(std::int32_t type) override;
  std::shared_ptr<IDeviceIoCommunication> GetDeviceIo(std::int32_t type) override;
  std::shared_ptr<ILegacyCommunicationPort> GetCommunicationPort(std::int32_t type) override;

 private:
  struct Record {
    bool connected = false;
    std::shared_ptr<IDeviceIoCommunication> io;
    SharedFileHandle handle;
    std::atomic<std::int32_t> port_users{0};
    std::shared_ptr<ILegacyCommunicationPort> port;
  };
  // The record of a connection type, or null for another type.
  Record* Find(std::int32_t type);
  // The connected record of a type; throws error 87 or 2250 naming `what` ("IO control", "communication port").
  Record& Connected(std::int32_t type, const char* what);
  // The connected record with a valid handle for a read or write; throws error 87 or 2250.
  Record& ForTransfer(std::int32_t type);
  std::uint32_t OpenPort(std::int32_t type, bool counted, DWORD threads, ULONG_PTR key);

  const DriverType type_;
  std::shared_mutex lock_;
  std::map<std::int32_t, std::unique_ptr<Record>> records_;
};

}  // namespace plx::driver_bridge::detail
