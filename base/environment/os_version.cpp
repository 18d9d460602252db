// The process's version record and its accessors.
#include "base/environment/os_version.h"

#include <mutex>

#include "base/root/entry_points.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"

namespace plx::environment {

namespace detail {

namespace {

HMODULE module_or_throw(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(name);
  if (!module) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), L"GetModuleHandleW ({})",
                            name);
  }
  return module;
}

template <class F>
F entry_or_throw(HMODULE module, const char* name) {
  F entry = nullptr;
  root::detail::resolve_entry(module, name, entry);
  if (!entry) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetProcAddress ({})",
                            name);
  }
  return entry;
}

platform_kind read_native_platform() {
  using is_wow64_process2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  HMODULE kernel = module_or_throw(L"kernel32");
  is_wow64_process2 query = nullptr;
  root::detail::resolve_entry(kernel, "IsWow64Process2", query);
  if (query) {
    USHORT process_machine = 0, native_machine = 0;
    if (!query(GetCurrentProcess(), &process_machine, &native_machine)) {
      throw exceptions::error(static_cast<int>(GetLastError()),
                              "Unable to determine native architecture of the system!");
    }
    return platform_from_image_machine(native_machine);
  }
  // Older systems: a thread of a WOW64 process carries WOW64's marker in its environment block.
  return NtCurrentTeb()->WOW32Reserved != nullptr ? x64 : x86;
}

}  // namespace

os_version_record build_version_record() {
  using rtl_get_version = NTSTATUS(NTAPI*)(PRTL_OSVERSIONINFOW);
  os_version_record record;
  record.info.dwOSVersionInfoSize = sizeof(record.info);
  auto get_version = entry_or_throw<rtl_get_version>(module_or_throw(L"ntdll"), "RtlGetVersion");
  get_version(reinterpret_cast<PRTL_OSVERSIONINFOW>(&record.info));
  record.native_platform = read_native_platform();
  if (record.info.dwMajorVersion >= 6) {
    using get_product_info = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    auto product_info = entry_or_throw<get_product_info>(module_or_throw(L"kernel32"), "GetProductInfo");
    product_info(record.info.dwMajorVersion, record.info.dwMinorVersion, 0, 0, &record.product_kind);
  }
  return record;
}

bool is_vista_or_later(const RTL_OSVERSIONINFOEXW& v, WORD service_pack) {
  if (v.dwMajorVersion != 6) return v.dwMajorVersion > 6;
  return v.dwMinorVersion >= 1 || v.wServicePackMajor >= service_pack;
}

bool is_windows7_or_later(const RTL_OSVERSIONINFOEXW& v, WORD service_pack) {
  if (v.dwMajorVersion != 6) return v.dwMajorVersion > 6;
  if (v.dwMinorVersion != 1) return v.dwMinorVersion > 1;
  return v.wServicePackMajor >= service_pack;
}

bool is_windows10_build_or_later(const RTL_OSVERSIONINFOEXW& v, DWORD build) {
  if (v.dwMajorVersion != 10) return v.dwMajorVersion > 10;
  return v.dwMinorVersion != 0 || v.dwBuildNumber >= build;
}

}  // namespace detail

namespace {

// The module's holder of the record. Its destructor runs with the module's statics; a later access is a
// use after destruction.
struct record_holder {
  std::mutex lock;
  std::shared_ptr<const os_version_record> record;
  bool destroyed = false;
  ~record_holder() {
    destroyed = true;
    record.reset();
  }
};

record_holder holder;

std::shared_ptr<const os_version_record> current() {
  if (holder.destroyed) throw exceptions::fatal(static_cast<int>(0xC0000005), "Singleton already destroyed");
  std::lock_guard<std::mutex> guard(holder.lock);
  // A failed build leaves no record: the next call tries again.
  if (!holder.record) holder.record = std::make_shared<const os_version_record>(detail::build_version_record());
  return holder.record;
}

bool version_is(DWORD major, DWORD minor) {
  const auto r = current();
  return r->info.dwMajorVersion == major && r->info.dwMinorVersion == minor;
}

bool at_least(DWORD major, DWORD minor) {
  const auto r = current();
  return r->info.dwMajorVersion > major || (r->info.dwMajorVersion == major && r->info.dwMinorVersion >= minor);
}

}  // namespace

void detail::forget_version_record() {
  std::lock_guard<std::mutex> guard(holder.lock);
  holder.record.reset();
}

DWORD os_version::get_major_version() { return current()->info.dwMajorVersion; }
DWORD os_version::get_minor_version() { return current()->info.dwMinorVersion; }
DWORD os_version::get_build_number() { return current()->info.dwBuildNumber; }
platform_kind os_version::get_native_platform() { return current()->native_platform; }
std::shared_ptr<const os_version_record> os_version::get_version_record() { return current(); }

bool os_version::is_windows_xp() { return version_is(5, 1) || version_is(5, 2); }
bool os_version::is_windows_vista() { return version_is(6, 0); }
bool os_version::is_windows7() { return version_is(6, 1); }
bool os_version::is_windows8() { return version_is(6, 2); }
bool os_version::is_windows81() { return version_is(6, 3); }
bool os_version::is_windows10() { return version_is(10, 0); }
bool os_version::is_windows10_1703_or_later() {
  const auto r = current();
  return r->info.dwMajorVersion == 10 && r->info.dwMinorVersion == 0 && r->info.dwBuildNumber >= 15063;
}
bool os_version::is_vista_or_later(WORD service_pack) {
  return detail::is_vista_or_later(current()->info, service_pack);
}
bool os_version::is_windows7_or_later(WORD service_pack) {
  return detail::is_windows7_or_later(current()->info, service_pack);
}
bool os_version::is_windows8_or_later() { return at_least(6, 2); }
bool os_version::is_windows81_or_later() { return at_least(6, 3); }
bool os_version::is_windows10_build_or_later(DWORD build) {
  return detail::is_windows10_build_or_later(current()->info, build);
}
bool os_version::is_native_x86() { return current()->native_platform == x86; }
bool os_version::is_native_x64() { return current()->native_platform == x64; }
bool os_version::is_native_arm64() { return current()->native_platform == arm64; }
bool os_version::is_server() { return current()->info.wProductType != VER_NT_WORKSTATION; }

std::wstring os_version::get_display_name() {
  const auto record = current();
  static const std::wstring name =
      detail::make_display_name(*record, [] { return GetSystemMetrics(SM_SERVERR2); });
  return name;
}

}  // namespace plx::environment
