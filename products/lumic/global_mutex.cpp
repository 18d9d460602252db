#include "products/lumic/global_mutex.h"

#include <cstring>
#include <vector>

#include "base/crypto/md5.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/security/security_descriptors.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/base/wide.h"

namespace plx::lumic {

namespace {

log::LogSite site(int line) { return log::LogSite("l_mutex", "93B5E20A", line); }

// Both must be the same in every process that shares the locks.
constexpr std::uint8_t kSalt[16] = {0x6D, 0x3A, 0xC1, 0x58, 0x0F, 0x92, 0x4E, 0xB7,
                                    0x25, 0xE8, 0x7C, 0x13, 0xA4, 0x69, 0xD0, 0x3B};
constexpr const wchar_t* kComputerNameStandIn = L"5c0e8a17f3b29d4";

constexpr const wchar_t* kMutexSecurity = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GR;;;BU)";

std::wstring computer_name() {
  wchar_t buffer[16] = {};
  DWORD size = 16;
  if (GetComputerNameW(buffer, &size)) return std::wstring(buffer, size);
  log::Warning(site(32), "Failed to retrieve the computer name with error 0x{:08X}!", GetLastError());
  return kComputerNameStandIn;
}

}  // namespace

std::wstring global_mutex::derive_name(const std::wstring& computer, const std::wstring& logical_name) {
  // The name is hashed as the 16 UTF-16 units of a zero-filled buffer, as the family has always done.
  std::uint8_t name_buffer[32] = {};
  const std::vector<std::uint8_t> units = platform::to_utf16le(computer.substr(0, 15));
  std::memcpy(name_buffer, units.data(), std::min(units.size(), sizeof name_buffer));
  root::md5_context context;
  root::md5_init(&context);
  root::md5_update(&context, kSalt, sizeof kSalt);
  root::md5_update(&context, name_buffer, sizeof name_buffer);
  const std::vector<std::uint8_t> logical = platform::to_utf16le(L"lumic_" + logical_name);
  root::md5_update(&context, logical.data(), logical.size());
  std::vector<std::uint8_t> digest(16);
  root::md5_final(&context, digest.data());
  return L"Global\\" + strings::BytesToHexStringW(digest);
}

global_mutex::global_mutex(std::wstring logical_name) : logical_name_(std::move(logical_name)) {
  mutex_name_ = derive_name(computer_name(), logical_name_);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexSecurity, SDDL_REVISION_1, &descriptor, nullptr)) {
    throw exceptions::error(int(GetLastError()), "Create lumic mutex security descriptor failed.");
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE handle = CreateMutexW(&attributes, FALSE, mutex_name_.c_str());
  if (handle) {
    handle_ = handle;
    log::Info(site(68), L"Mutex was successfully created '{}({})'.", mutex_name_, logical_name_);
  } else {
    log::Error(site(70), "Failed to create or open the fallback mutex with error 0x{:08X}!", GetLastError());
  }
  LocalFree(descriptor);
}

global_mutex::~global_mutex() {
  unlock();
  log::Info(site(77), L"Mutex was successfully destroyed '{}({})'.", mutex_name_, logical_name_);
  if (handle_) CloseHandle(handle_);
}

bool global_mutex::try_lock() {
  if (owned_) return true;
  if (!handle_) throw exceptions::fatal("Unable to initialize global synchronization mutex!");
  log::Info(site(84), L"Going to take ownership of the fallback mutex '{}({})'.", mutex_name_, logical_name_);
  switch (const DWORD result = WaitForSingleObject(handle_, 0)) {
    case WAIT_OBJECT_0:
      log::Info(site(87), L"The ownership of the fallback mutex has been successfully taken '{}({})'.", mutex_name_,
                logical_name_);
      owned_ = true;
      return true;
    case WAIT_ABANDONED:
      log::Notice(site(92),
                  L"The ownership of the fallback mutex has been successfully taken but previous owner did not "
                  L"release it properly '{}({})'.",
                  mutex_name_, logical_name_);
      owned_ = true;
      return true;
    case WAIT_TIMEOUT:
      log::Warning(site(99), L"Attempt to take ownership of the fallback mutex timeouted '{}({})'!", mutex_name_,
                   logical_name_);
      return false;
    default:
      (void)result;
      log::Error(site(104), L"Attempt to take ownership of the fallback mutex failed with error 0x{:08X} '{}({})'!",
                 GetLastError(), mutex_name_, logical_name_);
      return false;
  }
}

void global_mutex::unlock() {
  if (!owned_) return;
  if (ReleaseMutex(handle_)) {
    log::Info(site(113), L"The ownership of the fallback mutex has been released '{}({})'.", mutex_name_,
              logical_name_);
  } else {
    log::Warning(site(116), L"Failed to release the fallback mutex with error 0x{:08X}! '{}({})'", GetLastError(),
                 mutex_name_, logical_name_);
  }
  owned_ = false;
}

}  // namespace plx::lumic
