// The base keys of a new machine's registry, with the values Windows keeps there, taken from the profile.
#include <sqlite3.h>

#include "platform/registry/detail/registry_hives.h"
#include "platform/registry/detail/registry_keys.h"
#include "platform/registry/detail/registry_values.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

class builder {
 public:
  builder(registry_store& s, std::uint64_t now) : s_(s), now_(now) {}

  // `is_volatile`: every key it makes lives until the next restart, as those Windows makes at each boot.
  std::int64_t key(std::int64_t parent, const std::wstring& path, bool link = false, bool is_volatile = false) {
    std::vector<std::wstring> names;
    split_key_path(path.c_str(), names);
    std::int64_t at = parent;
    for (std::size_t i = 0; i < names.size(); ++i) {
      query find(s_, "SELECT id FROM keys WHERE parent = ?1 AND uname = ?2");
      find.bind(1, at).bind(2, lookup_name(names[i]));
      if (find.step()) {
        at = find.i64(0);
        continue;
      }
      query q(s_,
              "INSERT INTO keys(parent, name, uname, last_write, link, volatile_boot) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
      q.bind(1, at).bind(2, to_utf8(names[i])).bind(3, lookup_name(names[i]));
      q.bind(4, static_cast<std::int64_t>(now_)).bind(5, link && i + 1 == names.size() ? 1 : 0);
      if (is_volatile) {
        q.bind(6, s_.boot_id());
      } else {
        q.bind_null(6);
      }
      q.run();
      at = sqlite3_last_insert_rowid(s_.db());
    }
    return at;
  }

  void sz(std::int64_t key, const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ) {
    put_value(s_, key, name, type, to_utf16le(text + L'\0'));
  }
  void expand(std::int64_t key, const std::wstring& name, const std::wstring& text) {
    sz(key, name, text, REG_EXPAND_SZ);
  }
  void dword(std::int64_t key, const std::wstring& name, DWORD v) {
    std::vector<std::uint8_t> b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    put_value(s_, key, name, REG_DWORD, b);
  }
  void multi(std::int64_t key, const std::wstring& name, const std::vector<std::wstring>& items) {
    std::wstring text;
    for (const auto& item : items) text += item + L'\0';
    text += L'\0';
    put_value(s_, key, name, REG_MULTI_SZ, to_utf16le(text));
  }
  void binary(std::int64_t key, const std::wstring& name, const std::vector<std::uint8_t>& bytes) {
    put_value(s_, key, name, REG_BINARY, bytes);
  }
  void link(std::int64_t parent, const std::wstring& name, const std::wstring& target) {
    const std::int64_t k = key(parent, name, true);
    put_value(s_, k, L"SymbolicLinkValue", REG_LINK, to_utf16le(target));
  }

 private:
  registry_store& s_;
  std::uint64_t now_;
};

std::wstring release_id(const machine_profile& p) {
  const Json::Value& w = p.document["windows"];
  if (w.isMember("release_id") && w["release_id"].isString()) return from_utf8(w["release_id"].asString());
  // Windows 10 stopped moving ReleaseId after 20H2.
  if (p.display_version == L"20H2" || p.display_version == L"21H1" || p.display_version == L"21H2" ||
      p.display_version == L"22H2") {
    return L"2009";
  }
  return p.display_version;
}

std::wstring processor_architecture(const std::wstring& arch) {
  if (arch == L"x64") return L"AMD64";
  if (arch == L"arm64") return L"ARM64";
  return L"x86";
}

std::wstring profile_text(const Json::Value& group, const char* name, const wchar_t* fallback) {
  return group.isObject() && group[name].isString() ? from_utf8(group[name].asString()) : std::wstring(fallback);
}

// "windows.digital_product_id" in hexadecimal; by default a block of Windows's 164 bytes that gives its size.
std::vector<std::uint8_t> digital_product_id(const machine_profile& p) {
  const Json::Value& w = p.document["windows"];
  std::vector<std::uint8_t> bytes;
  if (w.isObject() && w["digital_product_id"].isString()) {
    const std::string hex = w["digital_product_id"].asString();
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
  }
  bytes.assign(164, 0);
  bytes[0] = 164;
  return bytes;
}

DWORD install_date(const machine_profile& p) {
  const Json::Value& w = p.document["windows"];
  return w.isObject() && w["install_date"].isUInt() ? w["install_date"].asUInt() : 1577836800u;  // 2020-01-01
}

// SYSTEM\CurrentControlSet\Control\ProductOptions "ProductType" of the profile's product type.
const wchar_t* product_type_text(WORD product_type) {
  if (product_type == 2) return L"LanmanNT";
  if (product_type == 3) return L"ServerNT";
  return L"WinNT";
}

void nt_current_version(builder& b, std::int64_t software, const machine_profile& p) {
  const std::int64_t k = b.key(software, L"Microsoft\\Windows NT\\CurrentVersion");
  b.sz(k, L"ProductName", p.product_name);
  b.sz(k, L"EditionID", p.edition_id);
  b.sz(k, L"InstallationType", p.installation_type);
  if (!p.display_version.empty()) b.sz(k, L"DisplayVersion", p.display_version);
  if (p.major_version >= 10) b.sz(k, L"ReleaseId", release_id(p));
  b.sz(k, L"CurrentBuild", std::to_wstring(p.build_number));
  b.sz(k, L"CurrentBuildNumber", std::to_wstring(p.build_number));
  if (p.major_version >= 10) {
    b.dword(k, L"CurrentMajorVersionNumber", p.major_version);
    b.dword(k, L"CurrentMinorVersionNumber", p.minor_version);
    b.sz(k, L"CurrentVersion", L"6.3");
  } else {
    b.sz(k, L"CurrentVersion", std::to_wstring(p.major_version) + L"." + std::to_wstring(p.minor_version));
  }
  b.dword(k, L"UBR", p.ubr);
  b.sz(k, L"CurrentType", L"Multiprocessor Free");
  if (!p.csd_version.empty()) b.sz(k, L"CSDVersion", p.csd_version);
  b.sz(k, L"SystemRoot", L"C:\\Windows");
  b.sz(k, L"PathName", L"C:\\Windows");
  b.sz(k, L"RegisteredOwner", p.user_name);
  b.dword(k, L"InstallDate", install_date(p));
  b.binary(k, L"DigitalProductId", digital_product_id(p));
}

void windows_current_version(builder& b, std::int64_t software, const machine_profile& p, bool view32) {
  const std::int64_t k = b.key(software, L"Microsoft\\Windows\\CurrentVersion");
  const bool x64 = p.is_64bit_os();
  const std::wstring own = view32 && x64 ? L"C:\\Program Files (x86)" : L"C:\\Program Files";
  b.sz(k, L"ProgramFilesDir", own);
  b.sz(k, L"CommonFilesDir", own + L"\\Common Files");
  if (x64) {
    b.sz(k, L"ProgramFilesDir (x86)", L"C:\\Program Files (x86)");
    b.sz(k, L"CommonFilesDir (x86)", L"C:\\Program Files (x86)\\Common Files");
    b.sz(k, L"ProgramW6432Dir", L"C:\\Program Files");
    b.sz(k, L"CommonW6432Dir", L"C:\\Program Files\\Common Files");
  }
  b.expand(k, L"ProgramFilesPath", L"%ProgramFiles%");
  b.expand(k, L"MediaPathUnexpanded", L"%SystemRoot%\\Media");
  b.key(k, L"App Paths");
  b.key(k, L"Run");
  b.key(k, L"RunOnce");
  b.key(k, L"Uninstall");
}

void machine_keys(builder& b, std::int64_t machine_key, const machine& m) {
  const machine_profile& p = m.profile();
  const std::int64_t software = b.key(machine_key, L"SOFTWARE");
  b.key(software, L"Classes");
  b.key(software, L"Policies");
  nt_current_version(b, software, p);
  windows_current_version(b, software, p, false);
  if (p.is_64bit_os()) {
    const std::int64_t wow = b.key(software, L"WOW6432Node");
    nt_current_version(b, wow, p);
    windows_current_version(b, wow, p, true);
  }
  b.key(software, L"Classes\\CLSID");
  if (p.is_64bit_os()) {
    b.key(software, L"Classes\\WOW6432Node\\CLSID");
    // The 32-bit view's SOFTWARE\Classes is the 64-bit classes' WOW6432Node.
    b.link(b.key(software, L"WOW6432Node"), L"Classes", L"\\Registry\\Machine\\SOFTWARE\\Classes\\WOW6432Node");
  }

  const std::int64_t system = b.key(machine_key, L"SYSTEM");
  const std::int64_t cs = b.key(system, L"ControlSet001");
  const std::int64_t sm = b.key(cs, L"Control\\Session Manager");
  b.multi(sm, L"BootExecute", {L"autocheck autochk *"});
  const std::int64_t env = b.key(sm, L"Environment");
  b.expand(env, L"ComSpec", L"%SystemRoot%\\system32\\cmd.exe");
  b.sz(env, L"OS", L"Windows_NT");
  b.expand(env, L"Path",
           L"%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem;"
           L"%SYSTEMROOT%\\System32\\WindowsPowerShell\\v1.0\\");
  b.sz(env, L"PATHEXT", L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
  b.sz(env, L"PROCESSOR_ARCHITECTURE", processor_architecture(p.architecture));
  b.expand(env, L"TEMP", L"%SystemRoot%\\TEMP");
  b.expand(env, L"TMP", L"%SystemRoot%\\TEMP");
  b.sz(env, L"USERNAME", L"SYSTEM");
  b.expand(env, L"windir", L"%SystemRoot%");
  b.sz(b.key(cs, L"Control\\ProductOptions"), L"ProductType", product_type_text(p.product_type));
  b.sz(b.key(cs, L"Control\\ComputerName\\ComputerName"), L"ComputerName", p.computer_name);
  b.sz(b.key(cs, L"Control\\ComputerName\\ActiveComputerName"), L"ComputerName", p.computer_name);
  // Windows keeps the SecureBoot state only on UEFI firmware.
  if (p.firmware == L"uefi") {
    b.dword(b.key(cs, L"Control\\SecureBoot\\State"), L"UEFISecureBootEnabled", p.secure_boot ? 1 : 0);
  }
  const std::int64_t services = b.key(cs, L"Services");
  // Windows's own Base Filtering Engine service and Filter Manager driver, as Windows registers them.
  const std::int64_t bfe = b.key(services, L"BFE");
  b.dword(bfe, L"Type", 0x10);  // own process
  b.dword(bfe, L"Start", 2);    // automatic
  b.dword(bfe, L"ErrorControl", 1);
  b.expand(bfe, L"ImagePath", L"%SystemRoot%\\system32\\svchost.exe -k LocalServiceNoNetworkFirewall -p");
  b.sz(bfe, L"DisplayName", L"Base Filtering Engine");
  b.sz(bfe, L"ObjectName", L"NT AUTHORITY\\LocalService");
  const std::int64_t fltmgr = b.key(services, L"FltMgr");
  b.dword(fltmgr, L"Type", 2);   // file-system driver
  b.dword(fltmgr, L"Start", 0);  // boot
  b.dword(fltmgr, L"ErrorControl", 3);
  b.expand(fltmgr, L"ImagePath", L"system32\\drivers\\fltmgr.sys");
  b.sz(fltmgr, L"DisplayName", L"FltMgr");
  b.sz(fltmgr, L"Group", L"FSFilter Infrastructure");
  b.key(cs, L"Hardware Profiles\\0001");
  b.link(b.key(cs, L"Hardware Profiles"), L"Current",
         L"\\Registry\\Machine\\SYSTEM\\ControlSet001\\Hardware Profiles\\0001");
  const std::int64_t select = b.key(system, L"Select");
  b.dword(select, L"Current", 1);
  b.dword(select, L"Default", 1);
  b.dword(select, L"LastKnownGood", 1);
  b.dword(select, L"Failed", 0);
  b.link(system, L"CurrentControlSet", L"\\Registry\\Machine\\SYSTEM\\ControlSet001");
}

// HKLM\\HARDWARE, which Windows makes anew at every boot from the firmware and the processor.
void hardware_keys(builder& b, std::int64_t machine_key, const machine_profile& p) {
  const std::int64_t hardware = b.key(machine_key, L"HARDWARE", false, true);
  const std::int64_t bios = b.key(hardware, L"DESCRIPTION\\System\\BIOS", false, true);
  b.sz(bios, L"BiosReleaseDate", profile_text(p.document["smbios"], "bios_date", L"01/01/2020"));
  b.sz(bios, L"BIOSVendor", p.bios_vendor);
  b.sz(bios, L"BIOSVersion", p.bios_version);
  b.sz(bios, L"SystemManufacturer", p.smbios_manufacturer);
  b.sz(bios, L"SystemProductName", p.smbios_product);
  const std::int64_t cpu = b.key(hardware, L"DESCRIPTION\\System\\CentralProcessor\\0", false, true);
  b.sz(cpu, L"ProcessorNameString", profile_text(p.document["processor"], "name", L"Dorad Virtual Processor"));
}

void user_keys(builder& b, registry_store& s, std::int64_t machine_key, std::int64_t users, const machine& m) {
  b.key(users, L".DEFAULT\\Software");
  provision_user_profiles(s, machine_key, users, m);
}

}  // namespace

void fill_base_keys(registry_store& s, const machine& m) {
  write_transaction t(s);
  builder b(s, m.now_filetime());
  const std::int64_t root = b.key(0, L"REGISTRY");
  const std::int64_t machine_key = b.key(root, L"MACHINE");
  machine_keys(b, machine_key, m);
  hardware_keys(b, machine_key, m.profile());
  user_keys(b, s, machine_key, b.key(root, L"USER"), m);
  give_machine_descriptors(s, machine_key);
  t.commit();
  s.set_root_id(root);
}

void fill_boot_keys(registry_store& s, const machine& m) {
  write_transaction t(s);
  builder b(s, m.now_filetime());
  hardware_keys(b, b.key(b.key(0, L"REGISTRY"), L"MACHINE"), m.profile());
  t.commit();
  s.announce();
}

}  // namespace plx::platform::detail
