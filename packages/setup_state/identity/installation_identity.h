// What the rest of the engine asks about the installed product: its identity (GUIDs, machine id, cookie,
// editions, reboot flags), the installed and running program versions, whether a group is installed, the
// suite predicates and the product codes of the reports. Answers come from the installed-products registry
// when this product's identity uses it (LumicEnabled), otherwise from the setup state and the registry.
//
// Threading: stateless; any thread. Each answer loads a temporary State through the process-wide cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::mervik {

struct InstallationIdentity {
  std::wstring program_folder;
  std::wstring setup_folder;
  std::wstring installation_guid;
  std::wstring persistent_guid;
  std::wstring machine_id;  // 64 upper-case hexadecimal digits, empty when it cannot be computed
  std::wstring cookie;
  std::int32_t edition = -1;
  std::int32_t real_edition = -1;
  std::vector<std::int32_t> previous_editions;
  std::wstring sub_edition;
  bool reboot_pending = false;
  bool zud_reboot_pending = false;
  bool firewall_reboot_pending = false;
  bool delayed_installation = false;
  std::wstring psh;
  std::wstring ga_cid;

  // False when the setup state cannot be loaded: then only the persistent GUID and the reboot flag of the
  // persistent data folder are set.
  bool Load();
};

// 64 upper-case hexadecimal digits of the machine's 32-byte fingerprint; empty when it cannot be computed.
std::wstring MachineIdText();
std::int32_t GetInstalledEdition();
bool IsVpnSuiteProduct();
bool IsZoltSuiteProduct();
bool IsZyrdSuiteProduct();
std::int32_t ProductTypeToProductCode(std::uint32_t edition);

// Packed versions of the installed and the running program; either output may be null. Always true.
bool GetProgramVersions(std::uint32_t* installed, std::uint32_t* running);
// "%06x-%x" of the definitions build (bits 31-8) and the day's revision (bits 7-0).
std::wstring FormatVpsVersion(std::uint32_t version);
bool IsGroupInstalledOnMachine(const std::wstring& group);

// "<ProgramData>\<company>\HXBrowser".
std::wstring HxbDataFolder();
// "<product registry root>\<short company name> Tabsweep".
std::wstring TabsweepRegistryKey();

}  // namespace plx::mervik
