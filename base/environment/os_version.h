// The running Windows version: one record per process (version numbers as RtlGetVersion reports them, the
// native platform, the product kind), its predicates and its display name, e.g. "Windows 10 (10.0.19045) x64".
//
// Thread safety: any thread. The record is built once on first use and read-only afterwards; every accessor
// holds a counted reference to it for the duration of the call. After the module's statics were destroyed
// an accessor throws plx::exceptions::fatal (0xC0000005, "Singleton already destroyed").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/environment/platform_kind.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::environment {

struct os_version_record {
  RTL_OSVERSIONINFOEXW info{};
  platform_kind native_platform = x86;
  DWORD product_kind = 0;  // GetProductInfo's answer; 0 when not asked (before Windows Vista)
};

class os_version {
 public:
  static DWORD get_major_version();
  static DWORD get_minor_version();
  static DWORD get_build_number();
  static platform_kind get_native_platform();
  static std::shared_ptr<const os_version_record> get_version_record();

  static bool is_windows_xp();  // 5.1 or 5.2
  static bool is_windows_vista();
  static bool is_windows7();
  static bool is_windows8();
  static bool is_windows81();
  static bool is_windows10();
  static bool is_windows10_1703_or_later();
  static bool is_vista_or_later(WORD service_pack = 0);
  static bool is_windows7_or_later(WORD service_pack = 0);
  static bool is_windows8_or_later();
  static bool is_windows81_or_later();
  static bool is_windows10_build_or_later(DWORD build);
  static bool is_native_x86();
  static bool is_native_x64();
  static bool is_native_arm64();
  static bool is_server();

  // Built on the first call and kept for the process.
  static std::wstring get_display_name();
};

namespace detail {

// Builds a record from the running system (no caching). Throws plx::exceptions::error when an entry point
// the record needs cannot be found or the native architecture cannot be read.
os_version_record build_version_record();

// The display name of a record; `server_r2` is GetSystemMetrics(SM_SERVERR2), asked only for 5.2 servers.
std::wstring make_display_name(const os_version_record& record, int (*server_r2)());

// Predicates over a record, as the accessors of os_version answer them.
bool is_vista_or_later(const RTL_OSVERSIONINFOEXW& v, WORD service_pack);
bool is_windows7_or_later(const RTL_OSVERSIONINFOEXW& v, WORD service_pack);
bool is_windows10_build_or_later(const RTL_OSVERSIONINFOEXW& v, DWORD build);

// Forgets the process's record, so that a test can read the Windows of another machine in the same process.
// Readers keep the record they hold; the display name stays as first built.
void forget_version_record();

}  // namespace detail

}  // namespace plx::environment
