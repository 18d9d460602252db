// The simulated machine this process lives on: its root folder, its profile (machine.json) and its boot.
//
// A process attaches to one machine on first use: the folder named by DORAD_MACHINE_ROOT, or ./machine when
// that is unset. A machine that does not exist yet is created (drives, known folders, machine.json, and every
// registered provisioner such as the registry store). Tests attach a fresh machine per test with
// plx::platform::attach_machine; attaching another machine first runs every registered detach hook so that
// store connections and shared regions of the old machine are dropped, and the handles of its files, keys
// and named objects (the process keeps its threads and unnamed synchronisation objects).
//
// Thread safety: current_machine() and the profile are safe from any thread; attach_machine must not race
// with other platform calls (tests call it between cases).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/base/types.h"

namespace plx::platform {

// The facts of machine.json. Defaults describe Windows 10 x64 build 19045 with an elevated administrator.
struct machine_profile {
  // Windows version.
  DWORD major_version = 10;
  DWORD minor_version = 0;
  DWORD build_number = 19045;
  DWORD ubr = 3803;
  WORD product_type = 1;  // 1 workstation, 2 domain controller, 3 server
  WORD suite_mask = 0x0100;
  WORD service_pack_major = 0;
  WORD service_pack_minor = 0;
  std::wstring csd_version;
  std::wstring product_name = L"Windows 10 Pro";
  std::wstring edition_id = L"Professional";
  std::wstring display_version = L"22H2";
  std::wstring installation_type = L"Client";

  // "x86", "x64" or "arm64": the native architecture, and the one our programs are built for (an x86 program
  // on an x64 or arm64 machine runs under WOW64).
  std::wstring architecture = L"x64";
  std::wstring process_architecture = L"x64";

  // Identity of the interactive user, who runs our programs.
  std::wstring computer_name = L"DORAD-PC";
  std::wstring user_name = L"User";
  std::wstring user_sid = L"S-1-5-21-3623811015-3361044348-30300820-1001";
  bool user_is_admin = true;
  bool elevated = true;
  bool uac_enabled = true;
  DWORD session_id = 1;

  // Boot and firmware.
  int safe_mode = 0;  // 0 normal, 1 minimal, 2 with networking
  bool secure_boot = true;
  std::wstring firmware = L"uefi";  // "uefi" or "bios"
  std::wstring smbios_manufacturer = L"Dorad Test Systems";
  std::wstring smbios_product = L"Virtual Machine";
  std::wstring smbios_serial = L"0000-0000-0000";
  std::wstring smbios_uuid = L"4C4C4544-0000-1010-8000-000000000000";
  std::wstring bios_vendor = L"Dorad BIOS";
  std::wstring bios_version = L"1.0";

  // Language: a locale name and its identifiers.
  std::wstring language = L"en-US";
  LANGID ui_language = 0x0409;
  LCID locale = 0x0409;
  // The code pages of CP_ACP and CP_OEMCP.
  UINT ansi_code_page = 1252;
  UINT oem_code_page = 437;

  // Machine seconds per real second: 1000 makes a 28-second pause take 28 ms. Clocks advance at the same rate.
  double time_scale = 1.0;

  // Logical processors the machine reports; 0 in the document means the host's (at most 64, one group).
  DWORD processors = 0;
  // Logical processors per core (simultaneous multithreading); at least 1.
  DWORD threads_per_core = 1;

  // Drive letters present; each is a folder drive_<letter> in the root.
  std::vector<wchar_t> drives = {L'C'};

  // The whole document, for facts that only one family reads.
  Json::Value document;

  bool is_64bit_os() const { return architecture != L"x86"; }
  bool is_wow64() const { return process_architecture == L"x86" && architecture != L"x86"; }

  static machine_profile from_json(const Json::Value& doc);
  Json::Value to_json() const;
};

class machine {
 public:
  const std::filesystem::path& root() const { return root_; }
  const machine_profile& profile() const { return profile_; }

  // Host folder of a drive letter, e.g. <root>/drive_c.
  std::filesystem::path drive_root(wchar_t letter) const;

  // Identifies the current boot; a restart of the machine makes a new one.
  const std::string& boot_id() const { return boot_id_; }
  // The Safe Mode of the current boot (0 normal, 1 minimal, 2 with networking): the boot entry's that a
  // restart booted, else the profile's.
  int safe_mode() const { return boot_safe_mode_ >= 0 ? boot_safe_mode_ : profile_.safe_mode; }
  // The machine's clock: 100-ns intervals since 1601 (UTC), scaled by the profile's time scale since boot.
  std::uint64_t now_filetime() const;
  // Milliseconds since boot on the machine's clock.
  std::uint64_t uptime_ms() const;

  // Paths of the user's folders and other known places, as Windows paths.
  std::wstring windows_dir() const { return L"C:\\Windows"; }
  std::wstring system_dir() const { return L"C:\\Windows\\System32"; }
  std::wstring user_profile_dir() const { return L"C:\\Users\\" + profile_.user_name; }

  machine(std::filesystem::path root, machine_profile profile, std::string boot_id,
          std::uint64_t boot_filetime, std::int64_t boot_real_ns, int boot_safe_mode = -1);

 private:
  std::filesystem::path root_;
  machine_profile profile_;
  std::string boot_id_;
  std::uint64_t boot_filetime_;
  std::int64_t boot_real_ns_;
  int boot_safe_mode_;
};

// The machine of this process; attaches on first use.
const machine& current_machine();

// Switches this process to the machine at `root`, creating it with `profile` when it does not exist (an
// existing machine keeps its own profile). Runs the detach hooks of the previous machine first.
void attach_machine(const std::filesystem::path& root, const machine_profile* profile = nullptr);

// Creates a machine at `root` without attaching to it; false when it cannot be created.
bool create_machine(const std::filesystem::path& root, const machine_profile& profile);

// Starts a new boot of the current machine: new boot id and boot time, in the Safe Mode given (-1: the
// profile's). Used by the restart tool.
void start_new_boot(int safe_mode = -1);

// Hooks of the platform's families. A provisioner fills a new machine (e.g. creates the registry store); a
// detach hook drops this process's state of the current machine. Both are registered once at static
// initialisation time.
void register_machine_provisioner(std::function<void(const machine&)> provisioner);
void register_detach_hook(std::function<void()> hook);

// Converts real durations to machine durations and back under the profile's time scale.
std::int64_t real_ns_for_machine_ms(std::uint64_t machine_ms);

}  // namespace plx::platform
