// Self-extracting runs of the real program over release trees of the repository builder in C:\Sfx: a machine
// with the program installed, the releases' parts (with or without install scripts), servers.def and
// config.def, and the boot-time rename store's entries.
//
// Threading: the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "engine/gui/gui_wizard.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/program_run_fixture.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "system/shell/launch_queue.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/host_files.h"
#include "tests/support/sha256_hex.h"

namespace plx::mervik::testing {

using bytes = std::vector<std::uint8_t>;

inline constexpr wchar_t kSilent[] = L"/sfx /silent /sfxstorage:C:\\Sfx";

inline std::uint32_t Version(std::uint32_t build) { return 0x19030000u | build; }

// The engine of a self-extracting silent run in this process, whose shutdown block is not asked for (the
// test program has no blocker resource).
class InProcessRun : public MervikProcess {
 public:
  using MervikProcess::UseLaunchQueue;

 protected:
  std::unique_ptr<ShutdownBlockReason> BlockShutdown(std::int32_t, std::uint16_t) override { return nullptr; }
};

using ::plx::testing::Sha256Hex;

class ReleaseRun : public SetupRun {
 protected:
  using bytes = std::vector<std::uint8_t>;

  struct InProcessOutcome {
    DWORD result = 0;
    int result_kind = 0;  // the outro page's: 1 no restart, 3 restart needed
  };
  // One silent self-extracting run of the engine in this process over C:\Sfx, from the preparation to the
  // dispatch; `listener` (may be null) hears its progress.
  InProcessOutcome RunInProcess(ProgressInterface* listener) {
    InProcessOutcome outcome;
    System::LaunchQueue queue;
    InProcessRun process;
    process.state().ParseCommandLine(std::wstring(L"mervik.exe ") + kSilent + L" /skip_secure_boot_check");
    EXPECT_EQ(process.Init(), 0u);
    process.UseLaunchQueue(&queue);
    if (listener) process.progress()->AddListener(listener);
    // Outside a run the process object has no engine module: the GUI host exists before the preparation
    // acquires it, over this program's engine strings, as the engine's would.
    LocalStorage host_storage;
    EXPECT_NE(GuiWizard::Acquire(GetModuleHandleW(nullptr), &host_storage), nullptr);
    const std::optional<std::uint32_t> gate = process.PrepareOperation();
    EXPECT_FALSE(gate.has_value()) << gate.value_or(0);
    if (!gate) outcome.result = process.DispatchOperation();
    outcome.result_kind = process.local_storage()->result_kind;
    // The machine is not restarted under the test program.
    process.local_storage()->restart_allowed = false;
    if (listener) process.progress()->RemoveListener(listener);
    process.UseLaunchQueue(nullptr);
    process.Shutdown();
    while (GuiWizard::Release()) {
    }
    return outcome;
  }
  // `time_scale` speeds up the machine's clock for runs that wait out download retries.
  void Make(bool secure_boot = true, double time_scale = 1.0, int safe_mode = 0) {
    platform::machine_profile profile;
    profile.secure_boot = secure_boot;
    profile.time_scale = time_scale;
    profile.safe_mode = safe_mode;
    MakeMachine(true, "1", true, profile);
  }
  // The program and definitions releases in C:\Sfx, with the builds of the setup and program parts; a
  // damaged definitions part file when asked; `config_def` as the [Mervik] section of config.def.
  void WriteSfx(std::uint32_t setup_build = 2000, std::uint32_t program_build = 2000, bool damaged = false,
                const std::string& config_def = "") {
    repo::release_spec program;
    program.parts.push_back(Part(L"setup", L"stp", Version(setup_build), L"setup_files"));
    program.parts.push_back(Part(L"program", L"prg", Version(program_build), L"program_files"));
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(Part(L"vps", L"vps", 0x1700, L"vps_32"));
    WriteReleases({program, definitions}, damaged, config_def);
  }
  void Write(const std::string& host_name, const bytes& content) {
    const std::filesystem::path path = machine_->host_c(host_name);
    std::filesystem::create_directories(path.parent_path());
    sign::write_all(path.string(), content);
  }
  repo::part_spec Part(const std::wstring& type, const std::wstring& name, std::uint32_t version,
                       const std::wstring& package) {
    const std::string file = "Src/" + platform::to_utf8(package) + ".txt";
    const std::string text = platform::to_utf8(package);
    Write(file, bytes(text.begin(), text.end()));
    repo::part_spec part;
    part.type = type;
    part.name = name;
    part.version = version;
    repo::package_spec p;
    p.name = package;
    p.version = 0x21;
    p.files.push_back({machine_->host_c(file), package + L".txt", 0, 0});
    part.packages.push_back(p);
    return part;
  }
  // The parts setup, program and vps, each with an install script: its group's file below the program
  // folder and a registry value naming the part, both removed again by its uninstall list.
  // `program_install` and `program_uninstall` go into the program part's lists as further actions.
  // `program_groups` are further groups of the program part's package, without actions.
  void WriteScriptedSfx(std::uint32_t program_version, const std::string& program_install = "",
                        const std::string& program_uninstall = "",
                        const std::vector<std::string>& program_groups = {},
                        const std::string& servers_url = "") {
    repo::release_spec program;
    program.parts.push_back(ScriptedPart(L"setup", L"stp", Version(2000)));
    program.parts.push_back(
        ScriptedPart(L"program", L"prg", program_version, program_install, program_uninstall, program_groups));
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(ScriptedPart(L"vps", L"vps", 0x1700));
    WriteReleases({program, definitions}, false, "", servers_url);
  }
  // The releases in C:\Sfx with servers.def and config.def (`config_def` as its [Mervik] section); with
  // `damaged` the definitions part file is damaged.
  void WriteReleases(const std::vector<repo::release_spec>& releases, bool damaged = false,
                     const std::string& config_def = "", const std::string& servers_url = "") {
    for (const auto& release : releases) {
      for (repo::built_file& file : repo::build_release(release)) {
        if (damaged && file.name.rfind(L"part-vps-", 0) == 0) file.bytes[file.bytes.size() / 2] ^= 0x5A;
        Write("Sfx/" + platform::to_utf8(file.name), file.bytes);
      }
    }
    const std::string& url = servers_url.empty() ? repository_url_ : servers_url;
    const std::string servers = "[servers]\ncount=1\n[server0]\nprogram " + url + "\nvps " + url + "\n";
    for (const auto& file : repo::build_server_definitions(servers)) Write("Sfx/" + platform::to_utf8(file.name), file.bytes);
    const std::string config = "[Mervik]\r\n" + config_def;
    Write("Sfx/config.def", bytes(config.begin(), config.end()));
  }
  // A further group of a scripted part, which the selection can turn off: its own package with the file
  // "%ROPATH%\<name>.txt" and, through the group's own action lists, a registry value of that name;
  // `language` is the group's language id (0: none).
  struct ExtraGroup {
    std::string name;
    int language = 0;
  };
  repo::part_spec ScriptedPart(const std::wstring& type, const std::wstring& name, std::uint32_t version,
                               const std::string& more_install = "", const std::string& more_uninstall = "",
                               const std::vector<std::string>& more_groups = {}) {
    // `more_groups` are named in the package and defined without actions; `more_install` and `more_uninstall`
    // go into the part's lists.
    std::string empty_groups;
    for (const std::string& group : more_groups) empty_groups += "<group name='" + group + "'/>";
    const std::string t = platform::to_utf8(type);
    const std::string content = "the " + t + " part";
    Write("Src/" + t + ".txt", bytes(content.begin(), content.end()));
    const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\DoradRelease</key>";
    std::string packages = "<pkg name='" + t + "_files'><group name='qis_" + t + "'/>" + empty_groups + "</pkg>";
    std::string package_list = "<pkg name='" + t + "_files'/>";
    std::string groups;
    repo::part_spec part;
    for (const ExtraGroup& extra : extra_groups_[type]) {
      const std::string& g = extra.name;
      const std::string text = "the " + g + " group";
      Write("Src/" + g + ".txt", bytes(text.begin(), text.end()));
      packages += "<pkg name='" + g + "_files'><group name='qis_" + g + "'/></pkg>";
      package_list += "<pkg name='" + g + "_files'/>";
      // Selected by default, and afterwards while the selection keeps it.
      groups += "<group name='qis_" + g + "'>" +
                (extra.language ? "<language>" + std::to_string(extra.language) + "</language>" : std::string()) +
                "<dependency><or-list><set-selected/><is-group-installed name='qis_" + g +
                "'/></or-list></dependency>" +
                "<action-list op='install'><registry-set-value order='3'>" + key + "<name>" + g +
                "</name><value-string>" + text + "</value-string></registry-set-value></action-list>"
                "<action-list op='uninstall'><registry-delete-value order='2'>" + key + "<name>" + g +
                "</name></registry-delete-value></action-list><file-defs><file extract_file_order='10' "
                "delete_path_order='80'><dest>%ROPATH%\\" + g + ".txt</dest><sha-256>" + Sha256Hex(text) +
                "</sha-256></file></file-defs></group>";
      repo::package_spec p;
      p.name = platform::from_utf8(g) + L"_files";
      p.version = 0x21;
      p.files.push_back({machine_->host_c("Src/" + g + ".txt"), L"%ROPATH%\\" + platform::from_utf8(g) + L".txt", 0, 0});
      part.packages.push_back(p);
    }
    const std::string set_value = "<registry-set-value order='2'>" + key + "<name>" + t + "</name><value-string>" +
                                  content + "</value-string></registry-set-value>";
    const std::string delete_value = "<registry-delete-value order='1'>" + key + "<name>" + t + "</name></registry-delete-value>";
    const std::string file = "<file-defs><file extract_file_order='10' delete_path_order='80'><dest>%ROPATH%\\" + t +
                             ".txt</dest><sha-256>" + Sha256Hex(content) + "</sha-256></file></file-defs>";
    const std::string commit = "<commit-extracted-files order='50'><important>true</important></commit-extracted-files>";
    // A part with further groups keeps its own value in its group, so that a change that removes another
    // group leaves it; its uninstall list commits the groups' removals.
    const bool grouped = !groups.empty();
    const std::string part_lists =
        grouped ? "<action-list op='install'>" + commit + more_install + "</action-list><action-list op='uninstall'>" +
                      more_uninstall + "<commit-extracted-files order='99'/></action-list>"
                : "<action-list op='install'>" + set_value + commit + more_install +
                      "</action-list><action-list op='uninstall'>" + more_uninstall + delete_value +
                      "<delete-path order='90'><path>%ROPATH%\\" + t + ".txt</path></delete-path>"
                      "<commit-extracted-files order='99'><important>true</important></commit-extracted-files>"
                      "</action-list>";
    const std::string own_group =
        "<group name='qis_" + t + "'>" +
        (grouped ? "<action-list op='install'>" + set_value + "</action-list><action-list op='uninstall'>" +
                       delete_value + "</action-list>"
                 : std::string()) +
        file + "</group>";
    const std::string script = "<products><pkg-defs>" + packages + "</pkg-defs><part-defs><part type='" + t +
                               "'><pkg-list>" + package_list + "</pkg-list>" + part_lists +
                               "</part></part-defs><group-defs>" + empty_groups + own_group + groups + "</group-defs></products>";
    Write("Src/" + t + ".xml", bytes(script.begin(), script.end()));
    part.type = type;
    part.name = name;
    part.version = version;
    part.script = machine_->host_c("Src/" + t + ".xml");
    repo::package_spec p;
    p.name = type + L"_files";
    p.version = 0x21;
    p.files.push_back({machine_->host_c("Src/" + t + ".txt"), L"%ROPATH%\\" + type + L".txt", 0, 0});
    part.packages.insert(part.packages.begin(), p);
    return part;
  }
  // The sources of the boot-time rename and delete store.
  static std::vector<std::wstring> PendingOperations() {
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
      return {};
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, text.data(),
                 &size);
    text.resize(size / sizeof(wchar_t));
    // A deletion's empty target is an empty string inside the list, so the list is walked by its size.
    std::vector<std::wstring> names;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find(L'\0', at), text.size());
      if (end > at) names.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
  // The boot-time rename and delete store holds a path ending in `ending`.
  static bool DeletionScheduled(const std::wstring& ending) {
    for (const std::wstring& name : PendingOperations()) {
      if (name.size() >= ending.size() && platform::iequals(name.substr(name.size() - ending.size()), ending)) {
        return true;
      }
    }
    return false;
  }
  // "%SETUPPATH%\Sfx" (deleted: no target).
  static bool SfxDeletionScheduled() { return DeletionScheduled(L"\\Sfx"); }
  // The further groups of the scripted parts, by part type.
  std::map<std::wstring, std::vector<ExtraGroup>> extra_groups_;
  // The product key's folders, which the product's own install script writes (these releases' scripts do
  // not): what a later run of the engine finds the installation by.
  static void RecordInstalledFolders() {
    const std::wstring& key = ProductRegistrySubkey();
    ASSERT_TRUE(registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"ProgramFolder",
                                       L"C:\\Program Files\\Dorad Software\\Dorad", REG_SZ));
    ASSERT_TRUE(registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"DataFolder", ProductDataFolder(), REG_SZ));
  }
  // Where servers.def sends the runs' downloads (by default a port nobody answers).
  std::string repository_url_ = "http://127.0.0.1:9/repo";
};

}  // namespace plx::mervik::testing
