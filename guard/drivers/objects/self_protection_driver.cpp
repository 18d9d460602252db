#include "guard/drivers/objects/self_protection_driver.h"

#include <array>
#include <cstring>
#include <mutex>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/drivers/io/device_io_communication.h"
#include "guard/drivers/io/device_io_observer.h"
#include "guard/drivers/objects/trust_caller_check.h"
#include "guard/drivers/selection/driver_selector.h"

namespace plx::driver_bridge::detail {

namespace {

log::LogSite Site(int line) { return log::LogSite("drvBrg", "9DB5A535", line); }

constexpr std::uint32_t kDeviceNotAvailable = 4319;
constexpr std::uint32_t kInternalError = 1359;
constexpr DWORD kTrust = 0xB2D60198;
constexpr DWORD kTrustEx = 0xB2D601B4;
constexpr DWORD kValueOn = 0xB2D60120;
constexpr DWORD kValueOff = 0xB2D60124;
constexpr DWORD kCrash = 0xB2D601B0;
constexpr DWORD kValueAndByte = 0xB2D601C4;
constexpr DWORD kQueryByte = 0xB2D601AC;
constexpr DWORD kQueryValue = 0xB2D60190;
constexpr DWORD kFlagOn = 0xB2D60130;
constexpr DWORD kFlagOff = 0xB2D60134;
constexpr std::uint32_t kTrustTag = 0x7370746D;     // "mtps"
constexpr std::uint32_t kTrustExTag = 0x7370746C;   // "ltps"
constexpr std::uint32_t kValueTag = 0x73706D76;     // "vmps"

// Little-endian fields into a packed record.
template <std::size_t N>
class Record {
 public:
  template <class T>
  Record& Put(T value) {
    std::memcpy(bytes_.data() + at_, &value, sizeof value);
    at_ += sizeof value;
    return *this;
  }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr DWORD size() { return N; }

 private:
  std::array<std::uint8_t, N> bytes_{};
  std::size_t at_ = 0;
};

[[noreturn]] void ThrowConnection(std::uint32_t error) {
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                          "Unable to establish driver connection (Error: {})", error);
}

}  // namespace

SelfProtectionDriver::SelfProtectionDriver()
    : private_path_(GetDriverSelector()->SelectDevice(DriverType::SelfProtection, DeviceType::Default)),
      public_path_(GetDriverSelector()->SelectDevice(DriverType::SelfProtection, DeviceType::SelfProtection_Open)) {}

bool SelfProtectionDriver::IsDriverLoaded() { return GetDriverSelector()->IsDriverLoaded(DriverType::SelfProtection); }

bool SelfProtectionDriver::IsDriverInstalled() {
  return GetDriverSelector()->IsDriverInstalled(DriverType::SelfProtection);
}

std::uint32_t SelfProtectionDriver::Connect(Connection& connection, const std::wstring& path, const char* which,
                                            bool with_observer, std::shared_ptr<IDeviceIoCommunication>& io) {
  {
    std::shared_lock<std::shared_mutex> shared(lock_);
    if (connection.connected) {
      io = connection.io;
      return ERROR_SUCCESS;
    }
  }
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  if (connection.connected) {
    io = connection.io;
    return ERROR_SUCCESS;
  }
  if (!IsDriverLoaded()) {
    log::Warning(Site(__LINE__), "Failed to establish {} connection to the self-protection driver. Driver is not loaded",
                 which);
    return kDeviceNotAvailable;
  }
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  SharedFileHandle handle =
      api->CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (!IsValid(handle)) {
    const DWORD error = api->GetLastError();
    log::Warning(Site(__LINE__), "Failed to establish {} connection to the self-protection driver (Error: {})", which,
                 error);
    return error ? error : kInternalError;
  }
  connection.handle = handle;
  connection.io = std::make_shared<DeviceIoCommunication>(path, std::move(handle));
  if (with_observer) observer_ = std::make_shared<DeviceIoObserver>(connection.io);
  connection.connected = true;
  log::Debug(Site(__LINE__), "Established {} connection to the self-protection driver", which);
  io = connection.io;
  return ERROR_SUCCESS;
}

std::uint32_t SelfProtectionDriver::ConnectPublic(std::shared_ptr<IDeviceIoCommunication>& io) {
  return Connect(public_, public_path_, "public", false, io);
}

std::uint32_t SelfProtectionDriver::ConnectPrivate(std::shared_ptr<IDeviceIoCommunication>& io) {
  return Connect(private_, private_path_, "private", true, io);
}

std::uint32_t SelfProtectionDriver::SendPublic(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size) {
  std::shared_ptr<IDeviceIoCommunication> io;
  if (const std::uint32_t error = ConnectPublic(io)) return error;
  return io->Send(code, in, in_size, out, out_size);
}

std::uint32_t SelfProtectionDriver::SendPrivate(DWORD code, const void* in, DWORD in_size, void* out,
                                                DWORD out_size) {
  std::shared_ptr<IDeviceIoCommunication> io;
  if (const std::uint32_t error = ConnectPrivate(io)) return error;
  return io->Send(code, in, in_size, out, out_size);
}

std::shared_ptr<IDeviceIoCommunication> SelfProtectionDriver::GetPrivateDeviceIo() {
  std::shared_ptr<IDeviceIoCommunication> io;
  if (const std::uint32_t error = ConnectPrivate(io)) ThrowConnection(error);
  return io;
}

std::shared_ptr<IDeviceIoCommunication> SelfProtectionDriver::GetPublicDeviceIo() {
  std::shared_ptr<IDeviceIoCommunication> io;
  if (const std::uint32_t error = ConnectPublic(io)) ThrowConnection(error);
  return io;
}

std::shared_ptr<IDeviceIoObserver> SelfProtectionDriver::GetPrivateDeviceIoObserver() {
  std::shared_ptr<IDeviceIoCommunication> io;
  if (const std::uint32_t error = ConnectPrivate(io)) ThrowConnection(error);
  std::shared_lock<std::shared_mutex> shared(lock_);
  return observer_;
}

[[gnu::noinline]] std::uint32_t SelfProtectionDriver::SetProcessTrust(DWORD process_id, bool trusted) {
  // The driver looks for this return address on the calling thread's stack through the caller check.
  const void* returns_to = __builtin_return_address(0);
  Record<25> request;
  request.Put(kTrustTag)
      .Put(static_cast<std::uint32_t>(process_id))
      .Put(static_cast<std::uint8_t>(trusted ? 1 : 0))
      .Put(WidenAddress(reinterpret_cast<const void*>(&TrustCallerCheck)))
      .Put(WidenAddress(returns_to));
  return SendPublic(kTrust, request.data(), request.size(), nullptr, 0);
}

[[gnu::noinline]] std::uint32_t SelfProtectionDriver::SetProcessTrustEx(std::uint32_t value, bool flag,
                                                                        std::uint8_t option) {
  const void* returns_to = __builtin_return_address(0);
  Record<26> request;
  request.Put(kTrustExTag)
      .Put(value)
      .Put(static_cast<std::uint8_t>(flag ? 1 : 0))
      .Put(option)
      .Put(WidenAddress(reinterpret_cast<const void*>(&TrustCallerCheck)))
      .Put(WidenAddress(returns_to));
  return SendPublic(kTrustEx, request.data(), request.size(), nullptr, 0);
}

std::uint32_t SelfProtectionDriver::SetValueSwitch(std::uint32_t value, bool on) {
  return SendPrivate(on ? kValueOn : kValueOff, &value, sizeof value, nullptr, 0);
}

std::uint32_t SelfProtectionDriver::NotifyProcessCrash(DWORD process_id) {
  const std::uint32_t id = process_id;
  return SendPublic(kCrash, &id, sizeof id, nullptr, 0);
}

std::uint32_t SelfProtectionDriver::SendValueAndByte(std::uint32_t value, std::uint8_t byte) {
  Record<5> request;
  request.Put(value).Put(byte);
  return SendPrivate(kValueAndByte, request.data(), request.size(), nullptr, 0);
}

std::uint32_t SelfProtectionDriver::QueryByte(std::uint32_t value, std::uint32_t& result) {
  std::array<std::uint8_t, 7> answer{};
  const std::uint32_t error = SendPublic(kQueryByte, &value, sizeof value, answer.data(), answer.size());
  if (error == ERROR_SUCCESS) result = answer[6];
  return error;
}

std::uint32_t SelfProtectionDriver::QueryValue(std::uint32_t& result) {
  return SendPrivate(kQueryValue, nullptr, 0, &result, sizeof result);
}

std::uint32_t SelfProtectionDriver::SendTaggedValue(std::uint32_t value) {
  Record<8> request;
  request.Put(kValueTag).Put(value);
  return SendPrivate(kValueAndByte, request.data(), request.size(), nullptr, 0);
}

std::uint32_t SelfProtectionDriver::SetFlagSwitch(bool on) {
  return SendPrivate(on ? kFlagOn : kFlagOff, nullptr, 0, nullptr, 0);
}

}  // namespace plx::driver_bridge::detail
