// SelfProtectionDriver: the self-protection driver object. It owns a public connection ("\\.\<PREFIX>SP_Open")
// and a private one ("\\.\<PREFIX>SP", with an observer), each opened on first use and kept for the
// object's life, and sends each control synchronously on the connection its table names.
//
// Thread safety: any thread; a reader-writer lock guards the connections, controls run outside it.
#pragma once

#include <shared_mutex>

#include "guard/drivers/self_protection.h"
#include "guard/drivers/seam/windows_api.h"

namespace plx::driver_bridge::detail {

class SelfProtectionDriver final : public ISelfProtectionDriver {
 public:
  SelfProtectionDriver();

  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::SelfProtectionDriver";
  }
  bool IsDriverLoaded() override;
  bool IsDriverInstalled() override;
  std::shared_ptr<IDeviceIoCommunication> GetPrivateDeviceIo() override;
  std::shared_ptr<IDeviceIoCommunication> GetPublicDeviceIo() override;
  std::shared_ptr<IDeviceIoObserver> GetPrivateDeviceIoObserver() override;
  std::uint32_t SetProcessTrust(DWORD process_id, bool trusted) override;
  std::uint32_t SetProcessTrustEx(std::uint32_t value, bool flag, std::uint8_t option) override;
  std::uint32_t SetValueSwitch(std::uint32_t value, bool on) override;
  std::uint32_t NotifyProcessCrash(DWORD process_id) override;
  std::uint32_t SendValueAndByte(std::uint32_t value, std::uint8_t byte) override;
  std::uint32_t QueryByte(std::uint32_t value, std::uint32_t& result) override;
  std::uint32_t QueryValue(std::uint32_t& result) override;
  std::uint32_t SendTaggedValue(std::uint32_t value) override;
  std::uint32_t SetFlagSwitch(bool on) override;

 private:
  struct Connection {
    bool connected = false;
    SharedFileHandle handle;
    std::shared_ptr<IDeviceIoCommunication> io;
  };
  // 0, or the error of a connection that cannot be made; `io` receives the connection's object.
  std::uint32_t ConnectPublic(std::shared_ptr<IDeviceIoCommunication>& io);
  std::uint32_t ConnectPrivate(std::shared_ptr<IDeviceIoCommunication>& io);
  std::uint32_t Connect(Connection& connection, const std::wstring& path, const char* which, bool with_observer,
                        std::shared_ptr<IDeviceIoCommunication>& io);
  std::uint32_t SendPublic(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size);
  std::uint32_t SendPrivate(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size);

  const std::wstring private_path_;
  const std::wstring public_path_;
  std::shared_mutex lock_;
  Connection public_;
  Connection private_;
  std::shared_ptr<IDeviceIoObserver> observer_;
};

}  // namespace plx::driver_bridge::detail
