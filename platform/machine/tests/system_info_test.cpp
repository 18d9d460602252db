/*
 * Checks that the system information calls answer from the machine profile: architecture, Windows
 * version, names, languages, screen metrics and firmware data. Two suites run one test body over a
 * table of architectures and a table of versions, and the remaining tests share a fixture with a
 * single detailed profile. Each fixture hands its values over through profile(), and the bodies
 * then compare what the calls return. Short buffers, bad handles and unknown arguments are checked
 * by the error they leave.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/machine/system_info/system_info.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;

// native_code and process_code are the answers of GetNativeSystemInfo and GetSystemInfo; the two
// machine fields are those of IsWow64Process2, where the process machine is UNKNOWN unless the
// process runs under WOW64.
struct arch_case {
  const char* name;
  const wchar_t* os;
  const wchar_t* process;
  WORD native_code;
  WORD process_code;
  BOOL wow64;
  USHORT process_machine;
  USHORT native_machine;
};

// An x64 process on arm64 is emulated but is not a WOW64 process: both system info calls say AMD64
// and the process machine is UNKNOWN, so only the native machine of IsWow64Process2 reveals ARM64.
// An x86 process on the same machine does count as WOW64 and sees ARM64 in the native system info.
const arch_case k_archs[] = {
    {"X64", L"x64", L"x64", PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_AMD64, FALSE,
     IMAGE_FILE_MACHINE_UNKNOWN, IMAGE_FILE_MACHINE_AMD64},
    {"X86OnX64", L"x64", L"x86", PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_INTEL, TRUE,
     IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64},
    {"X86", L"x86", L"x86", PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_ARCHITECTURE_INTEL, FALSE,
     IMAGE_FILE_MACHINE_UNKNOWN, IMAGE_FILE_MACHINE_I386},
    {"Arm64", L"arm64", L"arm64", PROCESSOR_ARCHITECTURE_ARM64, PROCESSOR_ARCHITECTURE_ARM64, FALSE,
     IMAGE_FILE_MACHINE_UNKNOWN, IMAGE_FILE_MACHINE_ARM64},
    {"X86OnArm64", L"arm64", L"x86", PROCESSOR_ARCHITECTURE_ARM64, PROCESSOR_ARCHITECTURE_INTEL, TRUE,
     IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_ARM64},
    {"X64OnArm64", L"arm64", L"x64", PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_AMD64, FALSE,
     IMAGE_FILE_MACHINE_UNKNOWN, IMAGE_FILE_MACHINE_ARM64},
};

class Architecture : public plx::testing::machine_test, public ::testing::WithParamInterface<arch_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.architecture = GetParam().os;
    p.process_architecture = GetParam().process;
    return p;
  }
};

TEST_P(Architecture, SystemInfoAndWow64) {
  const arch_case& c = GetParam();
  SYSTEM_INFO native{}, process{};
  GetNativeSystemInfo(&native);
  GetSystemInfo(&process);
  EXPECT_EQ(native.u.s.wProcessorArchitecture, c.native_code);
  EXPECT_EQ(process.u.s.wProcessorArchitecture, c.process_code);
  EXPECT_EQ(process.dwPageSize, 4096u);
  EXPECT_EQ(process.dwAllocationGranularity, 65536u);
  EXPECT_GE(process.dwNumberOfProcessors, 1u);
  EXPECT_EQ(process.dwNumberOfProcessors, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  // The highest usable address tells the views apart: a 32-bit process must stay below 4 GiB, a
  // 64-bit one must reach beyond it.
  const auto top = reinterpret_cast<ULONG_PTR>(process.lpMaximumApplicationAddress);
  if (c.process_code == PROCESSOR_ARCHITECTURE_INTEL) {
    EXPECT_LT(top, 0x100000000ULL);
  } else {
    EXPECT_GT(top, 0x100000000ULL);
  }

  // Starts as neither TRUE nor FALSE, so a call that succeeds without writing the answer is
  // caught. The machine variables below start at 1 for the same reason.
  BOOL wow64 = 2;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(wow64, c.wow64);
  USHORT process_machine = 1, native_machine = 1;
  ASSERT_TRUE(IsWow64Process2(GetCurrentProcess(), &process_machine, &native_machine));
  EXPECT_EQ(process_machine, c.process_machine);
  EXPECT_EQ(native_machine, c.native_machine);
  // The native machine is an optional output and may be null.
  ASSERT_TRUE(IsWow64Process2(GetCurrentProcess(), &process_machine, nullptr));

  // A handle value that names nothing open in this process.
  EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(0x4444), &wow64));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(IsWow64Process2(reinterpret_cast<HANDLE>(0x4444), &process_machine, &native_machine));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(Profiles, Architecture, ::testing::ValuesIn(k_archs),
                         [](const auto& info) { return std::string(info.param.name); });

struct version_case {
  const char* name;
  DWORD major, minor, build;
  WORD product_type;
  const wchar_t* edition;
  DWORD product;
};

// Win10Pro and UnknownEdition differ in nothing but the edition name, so the product number must
// come from that name; one the machine does not know gives PRODUCT_UNLICENSED.
const version_case k_versions[] = {
    {"Win10Pro", 10, 0, 19045, 1, L"Professional", PRODUCT_PROFESSIONAL},
    {"Win11Home", 10, 0, 22631, 1, L"Core", PRODUCT_CORE},
    {"Win81Enterprise", 6, 3, 9600, 1, L"Enterprise", PRODUCT_ENTERPRISE},
    {"Server2019", 10, 0, 17763, 3, L"ServerStandard", PRODUCT_STANDARD_SERVER},
    {"UnknownEdition", 10, 0, 19045, 1, L"Galactic", PRODUCT_UNLICENSED},
};

class Version : public plx::testing::machine_test, public ::testing::WithParamInterface<version_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p = plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
    p.product_type = GetParam().product_type;
    p.edition_id = GetParam().edition;
    return p;
  }
};

TEST_P(Version, ReportedThroughEveryApi) {
  const version_case& c = GetParam();
  RTL_OSVERSIONINFOEXW rtl{};
  rtl.dwOSVersionInfoSize = sizeof rtl;
  // The size set above tells the call that the larger structure was passed, which is what allows
  // it to fill wProductType. The result is an NTSTATUS, with 0 for success.
  ASSERT_EQ(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&rtl)), 0);
  EXPECT_EQ(rtl.dwMajorVersion, c.major);
  EXPECT_EQ(rtl.dwMinorVersion, c.minor);
  EXPECT_EQ(rtl.dwBuildNumber, c.build);
  EXPECT_EQ(rtl.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(rtl.wProductType, c.product_type);

  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  // Must report the profile's real version, also for 10.0 and 6.3, although Windows gives an older
  // number to programs whose manifest does not declare support for these.
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwMajorVersion, c.major);
  EXPECT_EQ(v.dwBuildNumber, c.build);
  // Twelve bytes is too small for either version structure. GetVersionExW reports that through the
  // last error, RtlGetVersion through a nonzero status.
  v.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&v));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_NE(RtlGetVersion(&v), 0);

  DWORD product = 0;
  ASSERT_TRUE(GetProductInfo(c.major, c.minor, 0, 0, &product));
  EXPECT_EQ(product, c.product);
}

INSTANTIATE_TEST_SUITE_P(Profiles, Version, ::testing::ValuesIn(k_versions),
                         [](const auto& info) { return std::string(info.param.name); });

class SystemInfo : public plx::testing::machine_test {
 protected:
  // The values are chosen so that similar calls cannot be confused: the computer name is longer
  // than the 15 characters of a NetBIOS name, and the system's UI language differs from the
  // user's.
  machine_profile profile() const override {
    machine_profile p;  // Windows 10.0.19045
    p.computer_name = L"Build-Host-With-A-Long-Name";
    p.user_name = L"Tester";
    p.safe_mode = 2;
    p.firmware = L"bios";
    p.smbios_manufacturer = L"Acme";
    p.smbios_product = L"Box 9";
    p.smbios_serial = L"SN-42";
    p.smbios_uuid = L"00112233-4455-6677-8899-AABBCCDDEEFF";
    p.language = L"de-DE";
    p.ui_language = 0x0407;
    p.locale = 0x0407;
    p.document["display"]["width"] = 2560;
    p.document["display"]["height"] = 1440;
    p.document["dns_domain"] = "corp.example";
    p.document["language"]["system_ui_language"] = 0x0409;
    return p;
  }
};

TEST_F(SystemInfo, VerifyVersionCompares) {
  struct row {
    DWORD major, minor, build;
    DWORD type_mask;
    BYTE condition;
    bool holds;
  };
  // The machine's version stands on the left of the condition and the row's on the right. Major
  // and minor compare as one number, major first: 10.0 passes >= 6.2 although minor 0 is below 2,
  // but fails >= 10.1, where the majors tie and 0 is below 1. Fields outside type_mask do not
  // count.
  const row rows[] = {
      {6, 2, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, true},  // 10.0 >= 6.2
      {10, 0, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, true},
      {10, 1, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, false},
      {11, 0, 0, VER_MAJORVERSION, VER_LESS, true},
      {10, 0, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_EQUAL, true},
      {10, 0, 22000, VER_BUILDNUMBER, VER_GREATER_EQUAL, false},
      {10, 0, 17763, VER_BUILDNUMBER, VER_GREATER, true},
  };
  for (const auto& r : rows) {
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = r.major;
    want.dwMinorVersion = r.minor;
    want.dwBuildNumber = r.build;
    const ULONGLONG mask = VerSetConditionMask(0, r.type_mask, r.condition);
    // A row that does not hold leaves ERROR_OLD_WIN_VERSION behind, which would otherwise satisfy
    // the check of a later row.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(VerifyVersionInfoW(&want, r.type_mask, mask), r.holds ? TRUE : FALSE)
        << r.major << "." << r.minor << "." << r.build;
    if (!r.holds) {
      EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
    }
  }
  // The mask keeps three bits per field at the position of the field's type bit: VER_MAJORVERSION
  // is bit 1 and VER_GREATER_EQUAL is 3, so 3 shifted left by 3 gives 0x18.
  EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL), 0x18u);
  OSVERSIONINFOEXW want{};
  // A request that names no field and no condition is refused rather than taken as a match.
  EXPECT_FALSE(VerifyVersionInfoW(&want, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemInfo, MetricsFromProfile) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1440);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 2560);
  // The exact height is left open; together with the next line it must lie from 1301 to 1439.
  EXPECT_LT(GetSystemMetrics(SM_CYFULLSCREEN), 1440) << "less the taskbar and a caption";
  EXPECT_GT(GetSystemMetrics(SM_CYFULLSCREEN), 1300);
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 2);
  EXPECT_EQ(GetSystemMetrics(SM_REMOTESESSION), 0);
  EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
  EXPECT_EQ(GetSystemMetrics(SM_SHUTTINGDOWN), 0);
  // An index that is no known metric answers 0, which the return value alone cannot tell from a
  // real metric of 0.
  EXPECT_EQ(GetSystemMetrics(12345), 0);
}

TEST_F(SystemInfo, NamesAndShortBuffers) {
  struct row {
    const char* what;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    BOOL (*call)(LPWSTR, LPDWORD);
    std::wstring expected;
    DWORD short_error;
    DWORD success_extra;  // GetUserNameW counts the terminator
  };
  // GetComputerNameW answers the NetBIOS form, in upper case and cut to 15 characters, while the
  // DNS forms keep the full name as written. The error for a short buffer also differs from call
  // to call.
  const row rows[] = {
      {"GetComputerNameW", GetComputerNameW, L"BUILD-HOST-WITH", ERROR_BUFFER_OVERFLOW, 0},
      {"DnsHostname", [](LPWSTR b, LPDWORD s) { return GetComputerNameExW(ComputerNameDnsHostname, b, s); },
       L"Build-Host-With-A-Long-Name", ERROR_MORE_DATA, 0},
      {"DnsFullyQualified",
       [](LPWSTR b, LPDWORD s) { return GetComputerNameExW(ComputerNameDnsFullyQualified, b, s); },
       L"Build-Host-With-A-Long-Name.corp.example", ERROR_MORE_DATA, 0},
      {"DnsDomain", [](LPWSTR b, LPDWORD s) { return GetComputerNameExW(ComputerNameDnsDomain, b, s); },
       L"corp.example", ERROR_MORE_DATA, 0},
      {"GetUserNameW", GetUserNameW, L"Tester", ERROR_INSUFFICIENT_BUFFER, 1},
  };
  for (const auto& r : rows) {
    // Each call runs three times: with no buffer, with three characters, and with exactly the size
    // it asked for. A refusal reports the length with the terminator, so corp.example needs 13;
    // success reports 12. GetUserNameW counts the terminator on success too, so Tester gives 7
    // both times.
    DWORD size = 0;
    EXPECT_FALSE(r.call(nullptr, &size)) << r.what;
    EXPECT_EQ(GetLastError(), r.short_error) << r.what;
    EXPECT_EQ(size, r.expected.size() + 1) << r.what;
    std::vector<wchar_t> small(3, L'#');
    size = 3;
    EXPECT_FALSE(r.call(small.data(), &size)) << r.what;
    EXPECT_EQ(size, r.expected.size() + 1) << r.what;
    // Uses the size the refused call stored, which shows that the reported size is enough.
    std::vector<wchar_t> buffer(size);
    ASSERT_TRUE(r.call(buffer.data(), &size)) << r.what;
    EXPECT_EQ(std::wstring(buffer.data()), r.expected) << r.what;
    EXPECT_EQ(size, r.expected.size() + r.success_extra) << r.what;
  }
  DWORD size = 10;
  wchar_t buffer[10];
  // The buffer is usable here, so the refusal is due to the undefined name format.
  EXPECT_FALSE(GetComputerNameExW(static_cast<COMPUTER_NAME_FORMAT>(42), buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemInfo, Languages) {
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0407);
  // Comes from the separate system_ui_language entry, not from the user's 0x0407.
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0407u);
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  // The count includes the terminator: de-DE has 5 characters and gives 6. That makes the buffer
  // of 5 further down one short.
  EXPECT_EQ(GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 6);
  EXPECT_STREQ(name, L"de-DE");
  EXPECT_EQ(GetUserDefaultLocaleName(name, 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(SystemInfo, FirmwareAndSmbios) {
  FIRMWARE_TYPE type = FirmwareTypeUnknown;
  ASSERT_TRUE(GetFirmwareType(&type));
  EXPECT_EQ(type, FirmwareTypeBios);
  EXPECT_FALSE(GetFirmwareType(nullptr));

  // With no buffer the call returns the size it needs and still sets an error. More than 8 is
  // required because the table data follows a header of 8 bytes.
  const UINT size = GetSystemFirmwareTable(RSMB, 0, nullptr, 0);
  ASSERT_GT(size, 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> raw(size);
  ASSERT_EQ(GetSystemFirmwareTable(RSMB, 0, raw.data(), size), size);
  DWORD length = 0;
  // The four bytes at offset 4 hold the length of the table data without that header, hence the 8
  // added below.
  std::memcpy(&length, raw.data() + 4, 4);
  ASSERT_EQ(length + 8, size);

  // Walk the structures as a reader of SMBIOS does: formatted area, then strings up to a double NUL.
  std::vector<BYTE> types;
  std::vector<std::string> system_strings;
  const BYTE* system = nullptr;
  std::size_t at = 8;
  while (at < raw.size()) {
    // A structure starts with its type and the length of its formatted area; its strings begin
    // right after that area.
    const BYTE t = raw[at], len = raw[at + 1];
    types.push_back(t);
    std::size_t s = at + len;
    std::vector<std::string> strings;
    // One NUL ends a string and two end the list. After a string s stands on its NUL, which is
    // then skipped unless another NUL follows. A structure without strings has just the two NULs
    // and leaves the loop at once.
    while (raw[s] || raw[s + 1]) {
      if (raw[s]) {
        strings.emplace_back(reinterpret_cast<const char*>(&raw[s]));
        s += strings.back().size();
      } else {
        ++s;
      }
    }
    if (t == 1) {
      system = &raw[at];
      system_strings = strings;
    }
    at = s + 2;
    // Type 127 marks the end of the table, so the check after the loop also proves that nothing
    // follows it.
    if (t == 127) break;
  }
  EXPECT_EQ(at, raw.size());
  EXPECT_EQ(types, (std::vector<BYTE>{0, 1, 127}));
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(system_strings.size(), 3u);
  // A string field holds a number counted from 1, so number 1 is element 0 of the list. Offsets 4,
  // 5 and 7 of the type 1 structure are the manufacturer, the product and the serial number.
  EXPECT_EQ(system_strings[system[4] - 1], "Acme");
  EXPECT_EQ(system_strings[system[5] - 1], "Box 9");
  EXPECT_EQ(system_strings[system[7] - 1], "SN-42");
  // SMBIOS stores the first three groups of the UUID with the low byte first, so 00112233 becomes
  // 33 22 11 00 and 4455 becomes 55 44. The last eight bytes keep the order in which they are
  // written.
  const BYTE uuid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::memcmp(system + 8, uuid, 16), 0);

  // A table provider other than RSMB is refused with size 0, even with a usable buffer.
  EXPECT_EQ(GetSystemFirmwareTable(0x41435049, 0, raw.data(), size), 0u);  // 'ACPI'
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
}

}  // namespace
