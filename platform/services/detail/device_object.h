// The handle object of an open device and the lookup of registered devices, shared by the device family's
// sources (device_open.cpp opens, devices.cpp answers DeviceIoControl).
//
// Thread safety: find_device may be called from any thread; device_object only forwards to its device.
#pragma once

#include <memory>
#include <string>

#include "platform/files/detail/stream_object.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/services/devices.h"
#include "platform/objects/handles.h"

namespace plx::platform::detail {

class device_object : public object, public stream_object {
 public:
  explicit device_object(std::shared_ptr<simulated_device> d) : device(std::move(d)) {}
  object_kind kind() const override { return object_kind::device; }
  DWORD read(void* buffer, DWORD size, DWORD& bytes_read) override { return device->read(buffer, size, bytes_read); }
  DWORD write(const void* buffer, DWORD size, DWORD& bytes_written) override {
    return device->write(buffer, size, bytes_written);
  }
  DWORD flush() override { return flush_device(*device); }
  std::shared_ptr<simulated_device> device;
};

// The device registered under `name` (case-insensitive), the built-in NUL, or nullptr.
std::shared_ptr<simulated_device> find_device(const std::wstring& name);

}  // namespace plx::platform::detail
