// Named shared objects of the suite: kernel objects that the suite's processes share (events, mutexes, and by
// identifier also file mappings and a semaphore), named by a 32-bit identifier instead of a text. Bits 16 to 31
// give the kind (1 file mapping, 2 mutex, 3 semaphore, 4 event), bits 0 to 15 a running number.
//
// When the self-protection driver's handler device can be opened, the driver creates or opens the object for
// us (so that it can protect it); otherwise the object is created by a name built from the identifier. This
// module also keeps the handles of the driver's devices and answers the self-protection state of a process.
//
// As with the kernel calls they stand for, the last error tells the outcome (183 when a created object already
// existed). Nothing throws, nothing is logged.
//
// Thread safety: any thread; the first use initialises the module state once under its lock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::root {

constexpr DWORD kSharedObjectKindMapping = 1;
constexpr DWORD kSharedObjectKindMutex = 2;
constexpr DWORD kSharedObjectKindSemaphore = 3;
constexpr DWORD kSharedObjectKindEvent = 4;

// Device-control code of the handler device that creates and opens objects.
constexpr DWORD kSharedObjectIoctl = 0xAD9C6608;
constexpr DWORD kSelfProtectionStateIoctl = 0xB2D600CC;
constexpr std::uint32_t kSharedObjectRequestMagic = 0x436F4D63;  // "cMoC"

// The driver's request (56 bytes) and reply (16 bytes).
#pragma pack(push, 1)
struct shared_object_request {
  std::uint32_t magic;
  std::uint32_t identifier;
  std::uint32_t desired_access;
  std::uint8_t global_namespace;
  std::uint8_t inheritable;
  std::uint8_t open_existing;
  std::uint8_t reserved1;
  std::uint8_t descriptor_copied;
  std::uint8_t reserved2[15];
  std::uint8_t initial_owner_or_manual_reset;
  std::uint8_t initially_signalled;
  std::uint8_t reserved3[14];
  std::uint64_t security_descriptor;
};
struct shared_object_reply {
  std::uint64_t handle;
  std::uint32_t already_existed;
  std::uint32_t unused;
};
#pragma pack(pop)
static_assert(sizeof(shared_object_request) == 56);
static_assert(sizeof(shared_object_reply) == 16);

// Event flags.
constexpr DWORD kSharedEventManualReset = 0x1;
constexpr DWORD kSharedEventInitiallySignalled = 0x2;

// Identifiers 0x20000 to 0x2FFFF only; others fail with ERROR_INVALID_DATATYPE.
HANDLE CreateSharedMutex(SECURITY_ATTRIBUTES* attributes, DWORD identifier, BOOL global, BOOL initial_owner,
                         DWORD desired_access);
// Identifiers 0x40000 to 0x4FFFF only. Id 0x4007D is the global-shutdown event.
HANDLE CreateSharedEvent(SECURITY_ATTRIBUTES* attributes, DWORD identifier, BOOL global, DWORD flags,
                         DWORD desired_access);
HANDLE OpenSharedEvent(DWORD desired_access, BOOL inherit, DWORD identifier, BOOL global);

// The driver's answer for `process_id`; 1 when the device is not open, the call fails or the answer is not
// 4 bytes.
DWORD QuerySelfProtectionState(DWORD process_id);

// The driver's answer that a process is trusted.
constexpr DWORD kSelfProtectionTrusted = 1;

// Whether the driver itself answered that `process_id` is trusted. Unlike QuerySelfProtectionState, whose
// fallback reads like that answer, no device, a failed call or an answer of another size means not trusted.
bool IsTrustedBySelfProtection(DWORD process_id);

// The object's name: "Global\" (when asked) and the table's name, or "PlxSharedObj_<8 hex digits>" for
// identifiers outside the table; at most 64 characters.
std::wstring SharedObjectName(DWORD identifier, bool global);

// The driver's device names for this module's brand; empty for brands without a self-protection driver.
struct self_protection_device_names {
  std::wstring handler;
  std::wstring open;
  std::wstring protection;
};
self_protection_device_names SelfProtectionDeviceNames();

// Opens the driver's devices once (later calls do nothing); every function above does it on first use.
void InitSharedObjects();
// Whether the driver's handler device is open, so that objects are created through the driver.
bool SharedObjectsThroughDriver();

// The handle of the driver's open device, for components that send it their own requests; null when closed.
HANDLE SelfProtectionOpenDevice();

namespace detail {
// Closes the devices and forgets the initialisation, so that a test can start over on a new machine.
void reset_shared_objects();
// The number of entries of the name table and the name of one, empty when not in the table.
std::size_t shared_object_table_size();
const wchar_t* shared_object_table_name(DWORD identifier);
}  // namespace detail

}  // namespace plx::root
