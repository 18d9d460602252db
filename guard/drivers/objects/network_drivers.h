// The network-side driver objects: the network hub with its two counted connections ("NetHub" on the hub's
// device, "Root" on the root device), each with an optional message port over its device handle, and the
// redirector with one connection.
//
// Thread safety: each object has one reader-writer lock: connects, disconnects, port opening and closing
// and the hub's getters take it exclusively, state queries shared; controls on handed-out communication
// objects run outside it.
#pragma once

#include <array>
#include <shared_mutex>

#include "guard/drivers/driver_interfaces.h"
#include "guard/drivers/seam/windows_api.h"

namespace plx::driver_bridge::detail {

class NetHubDriver final : public INetHubDriver {
 public:
  NetHubDriver();
  ~NetHubDriver() override;
  const char* ImplementationTypeName() const noexcept override { return "plx::driver_bridge::detail::NetHubDriver"; }
  bool IsConnected(std::uint32_t connection) override;
  std::uint32_t Connect(std::uint32_t connection) override;
  std::uint32_t OpenCommunicationPort(std::uint32_t connection, DWORD concurrent_threads) override;
  std::uint32_t CloseCommunicationPort(std::uint32_t connection) override;
  void Disconnect(std::uint32_t connection) override;
  std::shared_ptr<IDeviceIoCommunication> GetDeviceIo(std::uint32_t connection) override;
  std::shared_ptr<ILegacyCommunicationPort> GetCommunicationPort(std::uint32_t connection) override;

 private:
  struct Record {
    std::wstring name;
    std::wstring path;
    bool connected = false;
    std::uint32_t references = 0;
    std::shared_ptr<IDeviceIoCommunication> io;
    std::shared_ptr<ILegacyCommunicationPort> port;
    SharedFileHandle handle;
  };
  Record& At(std::uint32_t connection);
  std::uint32_t ConnectLocked(Record& record);
  void DisconnectLocked(Record& record, bool all);

  std::shared_mutex lock_;
  std::array<Record, 2> records_;
};

class RdrDriver final : public IRdrDriver {
 public:
  RdrDriver();
  ~RdrDriver() override;
  const char* ImplementationTypeName() const noexcept override { return "plx::driver_bridge::detail::RdrDriver"; }
  bool IsConnected() override;
  std::uint32_t Connect() override;
  void Disconnect() override;
  std::wstring GetDevicePath() override { return path_; }
  std::shared_ptr<IDeviceIoCommunication> GetDeviceIo() override;

  // A redirector on a given device path (the selector's own is never empty): for the tests of an empty one.
  explicit RdrDriver(std::wstring path) : path_(std::move(path)) {}

 private:
  std::wstring path_;
  bool connected_ = false;
  std::shared_ptr<IDeviceIoCommunication> io_;
  SharedFileHandle handle_;
  std::shared_mutex lock_;
};

}  // namespace plx::driver_bridge::detail
