// A double of the self-protection driver's handler device for tests: creates or opens the requested
// object under a name of its own ("driver_<id>") and answers with the handle, as the driver does for its
// callers, and keeps the requests it was sent.
//
// Thread safety: io_control may be called from any thread; the recorded requests are guarded by `lock`.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/root/objects/shared_objects.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/security/security_descriptors.h"

namespace plx::root {

class handler_device : public platform::simulated_device {
 public:
  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override {
    bytes_returned = 0;
    if (code != kSharedObjectIoctl || in_size != sizeof(shared_object_request) || out_size < reply_size) {
      return ERROR_INVALID_PARAMETER;
    }
    shared_object_request request;
    std::memcpy(&request, in, sizeof(request));
    {
      std::lock_guard guard(lock);
      requests.push_back(request);
      if (request.security_descriptor) {
        auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(request.security_descriptor);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        descriptor_controls.push_back(control);
      }
    }
    if (request.magic != kSharedObjectRequestMagic) return ERROR_INVALID_PARAMETER;
    const std::wstring name = L"driver_" + std::to_wstring(request.identifier);
    HANDLE handle = nullptr;
    if (request.open_existing) {
      handle = OpenEventW(request.desired_access, request.inheritable, name.c_str());
    } else if ((request.identifier >> 16) == kSharedObjectKindEvent) {
      handle = CreateEventW(nullptr, request.initial_owner_or_manual_reset, request.initially_signalled, name.c_str());
    } else {
      handle = CreateMutexW(nullptr, request.initial_owner_or_manual_reset, name.c_str());
    }
    shared_object_reply reply{};
    reply.already_existed = GetLastError() == ERROR_ALREADY_EXISTS;
    reply.handle = reinterpret_cast<std::uintptr_t>(handle);
    std::memcpy(out, &reply, reply_size);
    bytes_returned = reply_size;
    return ERROR_SUCCESS;
  }

  std::mutex lock;
  std::vector<shared_object_request> requests;
  std::vector<SECURITY_DESCRIPTOR_CONTROL> descriptor_controls;
  DWORD reply_size = sizeof(shared_object_reply);
};

}  // namespace plx::root
