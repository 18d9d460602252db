// The handle object of an open device and the lookup of registered devices, shared by the device family's
// sources (device_open.cpp opens, devices.cpp answers DeviceIoControl, device_requests.cpp keeps what the
// device holds pending). Destroying the handle object (its last handle closed) cancels its pending requests.
//
// Thread safety: find_device may be called from any thread; device_object guards its pending list.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/detail/stream_object.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/services/devices/devices.h"
#include "platform/objects/detail/completion_port.h"
#include "platform/objects/handles.h"

namespace plx::platform::detail {

class device_object : public object, public stream_object, public completion_target {
 public:
  explicit device_object(std::shared_ptr<simulated_device> d) : device(std::move(d)) {}
  ~device_object() override;
  object_kind kind() const override { return object_kind::device; }
  bool overlapped() const;
  DWORD read(void* buffer, DWORD size, DWORD& bytes_read) override { return device->read(buffer, size, bytes_read); }
  DWORD write(const void* buffer, DWORD size, DWORD& bytes_written) override {
    return device->write(buffer, size, bytes_written);
  }
  DWORD flush() override { return flush_device(*device); }
  std::shared_ptr<simulated_device> device;
  DWORD flags = 0;          // CreateFileW's flags and attributes
  std::wstring path;        // the part of the opened path below the device's name
  // Requests the device holds pending, shared with their completion hooks.
  struct pending_list {
    std::mutex lock;
    std::vector<std::shared_ptr<device_request>> requests;
  };
  std::shared_ptr<pending_list> pending = std::make_shared<pending_list>();
};

// The device registered under `name` (case-insensitive), the built-in NUL, or nullptr.
std::shared_ptr<simulated_device> find_device(const std::wstring& name);

}  // namespace plx::platform::detail
