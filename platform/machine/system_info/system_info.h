// What the simulated machine tells about itself: Windows version and edition, processor architecture and
// WOW64, system metrics, computer and user names, languages and firmware (with an SMBIOS table). Every
// answer comes from the machine's profile (machine.json); the processor count is the host's.
//
// Profile document keys read here besides the profile's own fields: "display" {"width", "height",
// "monitors"}, "dns_domain", and in "language" "system_ui_language", "system_locale" and "system_name".
//
// Thread safety: every function may be called from any thread; the answers are immutable per machine.
#pragma once

#include "platform/objects/handles.h"
#include "platform/base/types.h"

// --- Version ------------------------------------------------------------------------------------------------

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
using RTL_OSVERSIONINFOW = OSVERSIONINFOW;
using RTL_OSVERSIONINFOEXW = OSVERSIONINFOEXW;
using PRTL_OSVERSIONINFOW = OSVERSIONINFOW*;

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_BUILDNUMBER = 0x0000004;
constexpr DWORD VER_PLATFORMID = 0x0000008;
constexpr DWORD VER_SERVICEPACKMINOR = 0x0000010;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;
constexpr DWORD VER_SUITENAME = 0x0000040;
constexpr DWORD VER_PRODUCT_TYPE = 0x0000080;
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
constexpr BYTE VER_AND = 6;
constexpr BYTE VER_OR = 7;

// RtlGetVersion answers 0 (STATUS_SUCCESS), or 0xC000000D (STATUS_INVALID_PARAMETER) for a size that is
// neither structure's. Both report the true version whatever the caller's manifest: this machine applies no
// compatibility shims.
NTSTATUS NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW info);
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info);
ULONGLONG WINAPI VerSetConditionMask(ULONGLONG mask, DWORD type_mask, BYTE condition);
// Fails with ERROR_OLD_WIN_VERSION when the machine does not match.
BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD type_mask, DWORDLONG condition_mask);

constexpr DWORD PRODUCT_UNDEFINED = 0x00000000;
constexpr DWORD PRODUCT_ENTERPRISE = 0x00000004;
constexpr DWORD PRODUCT_STANDARD_SERVER = 0x00000007;
constexpr DWORD PRODUCT_DATACENTER_SERVER = 0x00000008;
constexpr DWORD PRODUCT_ENTERPRISE_N = 0x0000001B;
constexpr DWORD PRODUCT_PROFESSIONAL = 0x00000030;
constexpr DWORD PRODUCT_PROFESSIONAL_N = 0x00000031;
constexpr DWORD PRODUCT_CORE_N = 0x00000062;
constexpr DWORD PRODUCT_CORE_COUNTRYSPECIFIC = 0x00000063;
constexpr DWORD PRODUCT_CORE_SINGLELANGUAGE = 0x00000064;
constexpr DWORD PRODUCT_CORE = 0x00000065;
constexpr DWORD PRODUCT_EDUCATION = 0x00000079;
constexpr DWORD PRODUCT_ENTERPRISE_S = 0x0000007D;
constexpr DWORD PRODUCT_PRO_WORKSTATION = 0x000000A1;
constexpr DWORD PRODUCT_UNLICENSED = 0xABCDABCD;

// The product type of the profile's edition (EditionID); PRODUCT_UNLICENSED for an edition it does not know.
BOOL WINAPI GetProductInfo(DWORD os_major, DWORD os_minor, DWORD sp_major, DWORD sp_minor, PDWORD product_type);

// --- Processor and WOW64 ------------------------------------------------------------------------------------

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;
constexpr DWORD PROCESSOR_ARM64 = 0;  // ARM64 machines report no processor type

constexpr USHORT IMAGE_FILE_MACHINE_UNKNOWN = 0;
constexpr USHORT IMAGE_FILE_MACHINE_I386 = 0x014c;
constexpr USHORT IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr USHORT IMAGE_FILE_MACHINE_ARM64 = 0xAA64;

struct SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    } s;
  } u;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

// GetSystemInfo describes the machine as the calling process sees it (x86 under WOW64);
// GetNativeSystemInfo the machine itself, except that an x64 process emulated on ARM64 is shown x64.
void WINAPI GetSystemInfo(LPSYSTEM_INFO info);
void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info);
// Processes of this machine are our programs, all built for the profile's process architecture.
BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64);
BOOL WINAPI IsWow64Process2(HANDLE process, USHORT* process_machine, USHORT* native_machine);
constexpr WORD ALL_PROCESSOR_GROUPS = 0xFFFF;
DWORD WINAPI GetActiveProcessorCount(WORD group);

// --- Processor topology -------------------------------------------------------------------------------------

enum LOGICAL_PROCESSOR_RELATIONSHIP : int {
  RelationProcessorCore = 0,
  RelationNumaNode = 1,
  RelationCache = 2,
  RelationProcessorPackage = 3,
  RelationGroup = 4,
  RelationAll = 0xFFFF,
};
using KAFFINITY = ULONG_PTR;
constexpr BYTE LTP_PC_SMT = 0x1;

struct GROUP_AFFINITY {
  KAFFINITY Mask;
  WORD Group;
  WORD Reserved[3];
};
struct PROCESSOR_RELATIONSHIP {
  BYTE Flags;  // LTP_PC_SMT for a core with more than one logical processor
  BYTE EfficiencyClass;
  BYTE Reserved[20];
  WORD GroupCount;
  GROUP_AFFINITY GroupMask[1];
};
// Records are of variable size: walk them by their Size.
struct SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX {
  LOGICAL_PROCESSOR_RELATIONSHIP Relationship;
  DWORD Size;
  union {
    PROCESSOR_RELATIONSHIP Processor;
  };
};
using PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX = SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*;

// The profile's processors in one group: one RelationProcessorCore record per core (threads_per_core logical
// processors each, the last core taking what remains) and one RelationProcessorPackage record holding them
// all; RelationAll gives the cores, then the package. NUMA nodes, caches and groups are not modelled
// (ERROR_NOT_SUPPORTED); other values are ERROR_INVALID_PARAMETER, as is a missing `length`. A buffer smaller
// than *length fails with ERROR_INSUFFICIENT_BUFFER and *length set to the size needed.
BOOL WINAPI GetLogicalProcessorInformationEx(LOGICAL_PROCESSOR_RELATIONSHIP relationship,
                                             PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX buffer, PDWORD length);

namespace plx::platform {

// The stand-in of the page the system shares with every process (KUSER_SHARED_DATA, read-only). Only
// NativeProcessorArchitecture (USHORT at k_shared_native_architecture) is kept, from the profile's
// architecture: PROCESSOR_ARCHITECTURE_INTEL, _AMD64 or _ARM64; the rest of the page is zero. The page
// follows the machine the process is attached to.
constexpr std::size_t k_shared_user_data_size = 0x1000;
constexpr std::size_t k_shared_native_architecture = 0x26A;
const void* shared_user_data();

}  // namespace plx::platform

// --- Metrics ------------------------------------------------------------------------------------------------

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_DEBUG = 22;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_NETWORK = 63;
constexpr int SM_CLEANBOOT = 67;
constexpr int SM_SLOWMACHINE = 73;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_TABLETPC = 86;
constexpr int SM_MEDIACENTER = 87;
constexpr int SM_STARTER = 88;
constexpr int SM_SERVERR2 = 89;
constexpr int SM_REMOTESESSION = 0x1000;
constexpr int SM_SHUTTINGDOWN = 0x2000;
constexpr int SM_REMOTECONTROL = 0x2001;

// Unknown indexes answer 0, as on Windows.
int WINAPI GetSystemMetrics(int index);

// --- Names --------------------------------------------------------------------------------------------------

enum COMPUTER_NAME_FORMAT : int {
  ComputerNameNetBIOS,
  ComputerNameDnsHostname,
  ComputerNameDnsDomain,
  ComputerNameDnsFullyQualified,
  ComputerNamePhysicalNetBIOS,
  ComputerNamePhysicalDnsHostname,
  ComputerNamePhysicalDnsDomain,
  ComputerNamePhysicalDnsFullyQualified,
};
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// Sizes are in characters. Too small: ERROR_BUFFER_OVERFLOW (GetComputerNameW), ERROR_MORE_DATA
// (GetComputerNameExW) or ERROR_INSUFFICIENT_BUFFER (GetUserNameW), with the size needed including the
// terminator. On success GetUserNameW, unlike the others, counts the terminator too.
BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size);
BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);
BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);

// --- Languages ----------------------------------------------------------------------------------------------

constexpr int LOCALE_NAME_MAX_LENGTH = 85;
LANGID WINAPI GetUserDefaultUILanguage();
LANGID WINAPI GetSystemDefaultUILanguage();
LANGID WINAPI GetUserDefaultLangID();
LANGID WINAPI GetSystemDefaultLangID();
LCID WINAPI GetUserDefaultLCID();
LCID WINAPI GetSystemDefaultLCID();
// Characters written including the terminator; 0 with ERROR_INSUFFICIENT_BUFFER when it does not fit.
int WINAPI GetUserDefaultLocaleName(LPWSTR name, int chars);
int WINAPI GetSystemDefaultLocaleName(LPWSTR name, int chars);

// --- Firmware -----------------------------------------------------------------------------------------------

enum FIRMWARE_TYPE : int { FirmwareTypeUnknown, FirmwareTypeBios, FirmwareTypeUefi, FirmwareTypeMax };
using PFIRMWARE_TYPE = FIRMWARE_TYPE*;
BOOL WINAPI GetFirmwareType(PFIRMWARE_TYPE type);

constexpr DWORD RSMB = 0x52534D42;  // 'RSMB'
// Only the 'RSMB' provider: a RawSMBIOSData header and a table with a BIOS (type 0, released on the profile's
// `smbios.bios_date`), a system (type 1, with the profile's manufacturer, product, serial and UUID), the
// baseboard (type 2) and processors (type 4) when the profile names them, and an end-of-table structure.
// Returns the bytes written, or the size needed (ERROR_INSUFFICIENT_BUFFER) when `buffer` is too small; other
// providers answer 0 with ERROR_INVALID_FUNCTION, and a profile with `"smbios": false` 0 with ERROR_NOT_FOUND.
UINT WINAPI GetSystemFirmwareTable(DWORD provider, DWORD table_id, PVOID buffer, DWORD size);

// --- Memory and processor times -----------------------------------------------------------------------------

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;

// The host's memory (the page file is physical memory plus swap), or what the profile document's "memory"
// object gives: {"load": percent, "physical": {"total", "available"}, "page_file": {…}, "virtual": {…}}, each
// part optional. FALSE with ERROR_INVALID_PARAMETER when dwLength is not the structure's size.
BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
// The same with every size clamped to 32 bits (0xFFFFFFFF for 4 GiB and more), as Windows reports it.
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status);
// Idle, kernel and user time of all processors of the host (profile "system_idle_share": of a machine idle that
// share of its clock), in 100-ns units; each pointer may be null. Kernel time includes idle time, as on Windows.
BOOL WINAPI GetSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user);
