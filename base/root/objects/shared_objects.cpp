#include "base/root/objects/shared_objects.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>

#include "base/module_identity/module_brand.h"
#include "base/root/objects/shared_object_table.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/modules/modules.h"
#include "platform/objects/objects.h"
#include "platform/security/security_descriptors.h"

namespace plx::root {

namespace {

constexpr std::size_t kMaxNameLength = 64;
constexpr DWORD kDescriptorCopyCapacity = 4096;

struct device_prefixes {
  const wchar_t* lower;
  const wchar_t* upper;
};
// By the module's brand: Dorad, Xal, Tolvar, Yelda.
constexpr device_prefixes kDevicePrefixes[] = {{L"plx", L"PLX"}, {L"xal", L"Xal"}, {L"tvl", L"TVL"}, {L"yld", L"YLD"}};

struct module_state {
  std::mutex lock;
  HANDLE handler = INVALID_HANDLE_VALUE;
  HANDLE open = INVALID_HANDLE_VALUE;
  HANDLE protection = INVALID_HANDLE_VALUE;
  bool use_names = false;
  std::atomic<bool> initialised{false};
  FARPROC pipe_client_process_id = nullptr;
  FARPROC pipe_server_process_id = nullptr;

  void close_devices() {
    for (HANDLE* handle : {&handler, &open, &protection}) {
      if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
      *handle = INVALID_HANDLE_VALUE;
    }
  }
  ~module_state() { close_devices(); }
};

module_state& state() {
  static module_state instance;
  return instance;
}

HANDLE open_device(const std::wstring& name) {
  if (name.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

void initialise() {
  module_state& s = state();
  if (s.initialised.load(std::memory_order_acquire)) return;
  std::lock_guard guard(s.lock);
  if (s.initialised.load(std::memory_order_relaxed)) return;
  const self_protection_device_names names = SelfProtectionDeviceNames();
  s.handler = open_device(names.handler);
  s.open = open_device(names.open);
  s.protection = open_device(names.protection);
  s.use_names = s.handler == INVALID_HANDLE_VALUE;
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    s.pipe_client_process_id = GetProcAddress(kernel, "GetNamedPipeClientProcessId");
    s.pipe_server_process_id = GetProcAddress(kernel, "GetNamedPipeServerProcessId");
  }
  s.initialised.store(true, std::memory_order_release);
}

// Checks the identifier's kind and initialises the module on first use.
bool prepare(DWORD identifier, DWORD kind) {
  if ((identifier >> 16) != kind) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return false;
  }
  initialise();
  return true;
}

// Self-relative descriptors travel as they are; an absolute one is copied into self-relative form first.
const void* request_descriptor(const SECURITY_ATTRIBUTES* attributes, std::vector<BYTE>& copy, bool& copied) {
  copied = false;
  if (!attributes || !attributes->lpSecurityDescriptor) return nullptr;
  auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(attributes->lpSecurityDescriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_SELF_RELATIVE)) {
    return descriptor;
  }
  copy.assign(kDescriptorCopyCapacity, 0);
  DWORD size = kDescriptorCopyCapacity;
  if (!MakeSelfRelativeSD(descriptor, copy.data(), &size)) {
    copy.clear();
    return nullptr;
  }
  copied = true;
  return copy.data();
}

HANDLE send_request(shared_object_request& request, bool keep_last_error) {
  module_state& s = state();
  if (s.handler == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  shared_object_reply reply{};
  DWORD returned = 0;
  if (!DeviceIoControl(s.handler, kSharedObjectIoctl, &request, sizeof(request), &reply, sizeof(reply), &returned,
                       nullptr)) {
    return nullptr;
  }
  if (returned != sizeof(reply) || reply.handle == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (!keep_last_error) SetLastError(reply.already_existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(reply.handle));
}

shared_object_request make_request(DWORD identifier, DWORD desired_access, BOOL global) {
  shared_object_request request{};
  request.magic = kSharedObjectRequestMagic;
  request.identifier = identifier;
  request.desired_access = desired_access;
  request.global_namespace = global ? 1 : 0;
  return request;
}

// Creates a mutex or an event through the driver, with the caller's descriptor.
HANDLE create_through_driver(shared_object_request& request, const SECURITY_ATTRIBUTES* attributes) {
  std::vector<BYTE> copy;
  bool copied = false;
  const void* descriptor = request_descriptor(attributes, copy, copied);
  request.inheritable = attributes && attributes->bInheritHandle ? 1 : 0;
  request.descriptor_copied = copied ? 1 : 0;
  request.security_descriptor = reinterpret_cast<std::uintptr_t>(descriptor);
  return send_request(request, false);
}

}  // namespace

std::wstring SharedObjectName(DWORD identifier, bool global) {
  std::wstring name = global ? L"Global\\" : L"";
  if (const wchar_t* fixed = detail::shared_object_table_name(identifier)) {
    name += fixed;
  } else {
    wchar_t text[32];
    std::swprintf(text, 32, L"PlxSharedObj_%08X", identifier);
    name += text;
  }
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

self_protection_device_names SelfProtectionDeviceNames() {
  module_identity::module_brand brand{};
  if (module_identity::GetModuleBrand(&brand) != ERROR_SUCCESS) return {};
  const device_prefixes& prefixes = kDevicePrefixes[static_cast<DWORD>(brand)];
  return {std::wstring(L"\\\\.\\") + prefixes.lower + L"SP_Handler", std::wstring(L"\\\\.\\") + prefixes.upper + L"SP_Open",
          std::wstring(L"\\\\.\\") + prefixes.upper + L"SP"};
}

HANDLE CreateSharedMutex(SECURITY_ATTRIBUTES* attributes, DWORD identifier, BOOL global, BOOL initial_owner,
                         DWORD desired_access) {
  if (!prepare(identifier, kSharedObjectKindMutex)) return nullptr;
  if (state().use_names) {
    const std::wstring name = SharedObjectName(identifier, global);
    return CreateMutexExW(attributes, name.c_str(), initial_owner ? CREATE_MUTEX_INITIAL_OWNER : 0, desired_access);
  }
  shared_object_request request = make_request(identifier, desired_access, global);
  request.initial_owner_or_manual_reset = initial_owner ? 1 : 0;
  return create_through_driver(request, attributes);
}

HANDLE CreateSharedEvent(SECURITY_ATTRIBUTES* attributes, DWORD identifier, BOOL global, DWORD flags,
                         DWORD desired_access) {
  if (!prepare(identifier, kSharedObjectKindEvent)) return nullptr;
  if (state().use_names) {
    const std::wstring name = SharedObjectName(identifier, global);
    DWORD create_flags = 0;
    if (flags & kSharedEventManualReset) create_flags |= CREATE_EVENT_MANUAL_RESET;
    if (flags & kSharedEventInitiallySignalled) create_flags |= CREATE_EVENT_INITIAL_SET;
    return CreateEventExW(attributes, name.c_str(), create_flags, desired_access);
  }
  shared_object_request request = make_request(identifier, desired_access, global);
  request.initial_owner_or_manual_reset = (flags & kSharedEventManualReset) ? 1 : 0;
  request.initially_signalled = (flags & kSharedEventInitiallySignalled) ? 1 : 0;
  return create_through_driver(request, attributes);
}

HANDLE OpenSharedEvent(DWORD desired_access, BOOL inherit, DWORD identifier, BOOL global) {
  if (!prepare(identifier, kSharedObjectKindEvent)) return nullptr;
  if (state().use_names) {
    const std::wstring name = SharedObjectName(identifier, global);
    return OpenEventW(desired_access, inherit, name.c_str());
  }
  shared_object_request request = make_request(identifier, desired_access, global);
  request.inheritable = inherit ? 1 : 0;
  request.open_existing = 1;
  return send_request(request, true);
}

namespace {

// The driver's 4-byte answer; nothing without a device, after a failed call or for an answer of another size.
std::optional<DWORD> ask_self_protection_state(DWORD process_id) {
  initialise();
  HANDLE device = state().open;
  if (device == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD answer = 0;
  DWORD returned = 0;
  if (!DeviceIoControl(device, kSelfProtectionStateIoctl, &process_id, sizeof(process_id), &answer, sizeof(answer),
                       &returned, nullptr) ||
      returned != sizeof(answer)) {
    return std::nullopt;
  }
  return answer;
}

}  // namespace

DWORD QuerySelfProtectionState(DWORD process_id) { return ask_self_protection_state(process_id).value_or(1); }

bool IsTrustedBySelfProtection(DWORD process_id) {
  return ask_self_protection_state(process_id) == kSelfProtectionTrusted;
}

void InitSharedObjects() { initialise(); }

bool SharedObjectsThroughDriver() {
  initialise();
  return state().handler != INVALID_HANDLE_VALUE;
}

HANDLE SelfProtectionOpenDevice() {
  initialise();
  return state().open == INVALID_HANDLE_VALUE ? nullptr : state().open;
}

namespace detail {

void reset_shared_objects() {
  module_state& s = state();
  std::lock_guard guard(s.lock);
  s.close_devices();
  s.use_names = false;
  s.initialised.store(false, std::memory_order_release);
}

std::size_t shared_object_table_size() { return kSharedObjectTableSize; }

const wchar_t* shared_object_table_name(DWORD identifier) {
  const auto* end = kSharedObjectTable + kSharedObjectTableSize;
  const auto* found = std::lower_bound(kSharedObjectTable, end, identifier,
                                       [](const shared_object_entry& e, DWORD id) { return e.identifier < id; });
  return found != end && found->identifier == identifier ? found->name : nullptr;
}

}  // namespace detail

}  // namespace plx::root
