// The machine facts of the statistics report (docs/formats/statistics-report.md): the network name and address,
// the Windows version and installation, the processor, memory, virtualisation, domain, the Windows Experience
// Index, the products Security Center knows, the brand codes of the Google browser and toolbar, and the
// presence of the maker's browsers. The functions only read the machine and append "key=value" lines.
//
// Threading: any thread; AppendWinsatScores initialises COM on the calling thread, the hypervisor test shares
// a process-wide cache under a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "products/wsc/security_center.h"

namespace plx::stats {

using ReportLines = std::vector<std::wstring>;

// The machine's network host name and its first IPv4 address; both empty when the name does not resolve.
struct NetworkIdentity {
  std::wstring name;
  std::wstring address;
};
NetworkIdentity ReadNetworkIdentity();

// What the machine lines take from the run.
struct MachineFactsContext {
  std::wstring hxb_folder;  // the expansion of "%HXBROPATH%"
};

// "os" to "HXBVersion", in the report's order, each when its source can be read.
void AppendMachineFacts(ReportLines& report, const MachineFactsContext& context);

// "win,<major>,<minor>,<platform>,<build>,<service pack>,<IA64|AMD64|32>[srv]", "srv" when ProductOptions'
// "ProductType" is "ServerNT" or "LanmanNT".
std::wstring ReportOperatingSystemLine();

// The MD5 of the installation's "DigitalProductId" and "InstallDate" and, on a domain member, the computer's
// account names and SID, as 32 upper-case hexadecimal digits; false when the installation's values cannot be read.
bool ComputeMachineId(wchar_t (&id)[33]);

// Whether the hypervisor device says the machine is virtual; a known answer is kept for the process.
bool IsVirtualMachine();

// The processor count the processor lines give: active processors of all groups, else the system's count.
DWORD ProcessorCount();

// CPUID leaves 0, 1 and 7 (EAX, EBX, ECX, EDX each), as the signature reads them.
struct CpuidLeaves {
  std::uint32_t leaf0[4];
  std::uint32_t leaf1[4];
  std::uint32_t leaf7[4];
};
// 0 without MMX up to 12 with AVX-512 VBMI: the first missing feature of the ladder gives the level.
int SimdLevel(const CpuidLeaves& cpuid);
// "<vendor letter><SIMD level>,<processors in hex>;<vendor word, bytes of 32 or less as '_'>,<signature in hex>".
std::string FormatCpuSignature(const CpuidLeaves& cpuid, DWORD processors);
bool GetCpuSignature(std::string& signature);
// "<ProcessorNameString without leading blanks>,<processor count>".
bool GetCpuName(std::wstring& name);

// The WEI lines when the assessment is valid or incoherent with the hardware; the last COM result.
HRESULT AppendWinsatScores(ReportLines& report);

// Security Center: the five lines of each kind (antispyware, antivirus, firewall), at most four products each.
void AppendSecurityCenterFacts(ReportLines& report);
std::wstring WscStateText(const wsc::ProductRecord& product);
// The state text of the first product whose name begins with the brand's short company name.
std::wstring FindOwnWscState(const wsc::ProductList& products, const std::wstring& company);
std::wstring JoinWscNames(const wsc::ProductList& products);
std::wstring JoinWscStates(const wsc::ProductList& products);

// The token of the brand's running UI program, or null.
HANDLE OpenUiProcessToken();
// The Google lines: GChBrand, GTBBrand, GCHBitmap, GTBBitmap and, with a reactivation brand, GCHReBrand and
// GCHReBitmap.
void AppendBrowserBrandFacts(ReportLines& report);

}  // namespace plx::stats
