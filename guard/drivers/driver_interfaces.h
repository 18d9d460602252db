// The driver objects of the driver bridge other than self-protection (self_protection.h): the anti-rootkit
// driver (on a handle its owner opens), the monitor filter and sandbox minifilters (each also a filter
// communication port), the network hub and the redirector, and the stream filter (or its VPN redirector
// flavour) with its sync (0) and async (1) connections. Results are Windows error codes, 0 for success.
//
// Thread safety: see each implementation; handed-out communication objects may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "guard/drivers/io/device_io.h"
#include "guard/drivers/ports/communication_ports.h"

namespace plx::driver_bridge {

class IAntiRootKitDriver : public virtual mi::IExportable {
 public:
  virtual bool IsDriverLoaded() = 0;
  virtual bool IsDriverInstalled() = 0;
  // Keeps the handle (the owner keeps it open) and builds a communication object and an observer on it.
  virtual void Initialize(HANDLE device) = 0;
  virtual void Uninitialize() = 0;
  virtual bool IsInitialized() = 0;
  // std::runtime_error when not initialised.
  virtual std::shared_ptr<IDeviceIoCommunication> GetDeviceIo() = 0;
  virtual std::shared_ptr<IDeviceIoObserver> GetDeviceIoObserver() = 0;
};

class IMonitorFilterDriver : public ICommunicationPort {
 public:
  virtual bool IsDriverLoaded() = 0;
  virtual bool IsDriverInstalled() = 0;
  // The public connection, made when needed; plx::exceptions::error with the connection's code.
  virtual std::shared_ptr<IDeviceIoCommunication> GetDeviceIo() = 0;
};

class ISandboxDriver : public ICommunicationPort {
 public:
  virtual bool IsDriverLoaded() = 0;
  virtual bool IsDriverInstalled() = 0;
};

// Connection 0 is "NetHub", 1 "Root"; other numbers throw std::out_of_range.
class INetHubDriver : public virtual mi::IExportable {
 public:
  virtual bool IsConnected(std::uint32_t connection) = 0;
  // Counted: each successful Connect is matched by a Disconnect.
  virtual std::uint32_t Connect(std::uint32_t connection) = 0;
  virtual std::uint32_t OpenCommunicationPort(std::uint32_t connection, DWORD concurrent_threads) = 0;
  virtual std::uint32_t CloseCommunicationPort(std::uint32_t connection) = 0;
  virtual void Disconnect(std::uint32_t connection) = 0;
  virtual std::shared_ptr<IDeviceIoCommunication> GetDeviceIo(std::uint32_t connection) = 0;
  virtual std::shared_ptr<ILegacyCommunicationPort> GetCommunicationPort(std::uint32_t connection) = 0;
};

class IRdrDriver : public virtual mi::IExportable {
 public:
  virtual bool IsConnected() = 0;
  virtual std::uint32_t Connect() = 0;
  virtual void Disconnect() = 0;
  virtual std::wstring GetDevicePath() = 0;
  // Empty when not connected.
  virtual std::shared_ptr<IDeviceIoCommunication> GetDeviceIo() = 0;
};

// Connection types: 0 sync, 1 async; any other answers 87 or throws error 87.
class IStreamFilterDriver : public virtual mi::IExportable {
 public:
  virtual bool IsDriverLoaded() = 0;
  virtual bool IsDriverInstalled() = 0;
  virtual bool IsConnected(std::int32_t type) = 0;
  virtual std::uint32_t Connect(std::int32_t type) = 0;
  virtual void Disconnect(std::int32_t type) = 0;
  // Counted: each needs a CloseCommunicationPort beyond the first.
  virtual std::uint32_t OpenCommunicationPort(std::int32_t type, DWORD concurrent_threads, ULONG_PTR key,
                                              DWORD unused) = 0;
  virtual std::uint32_t OpenCommunicationPort(std::int32_t type, DWORD concurrent_threads) = 0;
  virtual std::uint32_t CloseCommunicationPort(std::int32_t type) = 0;
  virtual bool Write(std::int32_t type, const void* buffer, DWORD size, DWORD* written, LPOVERLAPPED overlapped) = 0;
  virtual bool Read(std::int32_t type, void* buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped) = 0;
  virtual std::uint32_t CancelIo(std::int32_t type) = 0;
  virtual std::shared_ptr<IDeviceIoCommunication> GetDeviceIo(std::int32_t type) = 0;
  virtual std::shared_ptr<ILegacyCommunicationPort> GetCommunicationPort(std::int32_t type) = 0;
};

}  // namespace plx::driver_bridge
