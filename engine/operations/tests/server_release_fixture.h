// A process object on a network machine whose update server holds a release tree of the repository builder:
// the program release (setup and program parts, "prod-pgm.vpx") and the definitions release (vps and Vusk2
// parts, "prod-vps.vpx"), each part with an install script of one group that extracts "%ROPATH%\<part>.txt"
// and writes a registry value named after the part below HKLM\SOFTWARE\DoradRelease. The servers.def of
// the setup folder points at the server, which answers any file of the tree; a test reads what was asked.
// The operations' JSON telemetry events go to the test's JSON collector.
//
// Threading: the test's main thread; the server runs its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/crypto/sha256.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/detection_fixture.h"
#include "engine/process/tests/logged_lines.h"
#include "framework/strings/hex.h"
#include "net/http/settings/network_settings.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "system/registry/registry_functions.h"
#include "telemetry/json/tests/support/json_collector.h"
#include "tests/support/network_fixture.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/host_files.h"
#include "tests/support/sha256_hex.h"

namespace plx::mervik::testing {

inline constexpr const wchar_t* kReleaseKey = L"SOFTWARE\\DoradRelease";

// One group of a part's script: its files (destination text and content) and extra children.
struct ScriptGroup {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  std::string extra;
};

using ::plx::testing::Sha256Hex;

class ServerRelease : public plx::testing::network_test {
 protected:
  double scale() const override { return 100; }
  platform::machine_profile base_profile() const override {
    platform::machine_profile p = network_test::base_profile();
    json_collector_.AddTo(p);
    return p;
  }

  void SetUp() override {
    network_test::SetUp();
    plx::tolbin::testing::JsonCollector::Install(machine());
    log::testing::calls().clear();
    if (auto* logger = log::testing::process_logger()) logger->threshold = log::level::debug;
    auto network = std::make_shared<net::NetworkSettings>();
    network->publicDnsServers = {platform::from_utf8(plx::testing::k_public_dns_server)};
    net::SetNetworkSettings(network);
    UseDetectionSettings();
    ASSERT_TRUE(files::create_directories(kSetup));
    process_ = MakeProcess();
    process_->state().InitPathSymbols(kProgram, kSetup, L"");
    ASSERT_EQ(process_->Init(), 0u);
    state().edition = 1;
    process_->setup_state().setup_ini.SetSetupFolder(kSetup, false);
    process_->CreatePkgEngine().SetSetupDir(kSetup);
    const std::string servers = "[servers]\ncount=1\n[server0]\nprogram " + server().url("/repo") + "\nvps " +
                                server().url("/repo") + "\n";
    for (const auto& file : repo::build_server_definitions(servers)) {
      Write("P/setup/" + platform::to_utf8(file.name), file.bytes);
      Write("Repo/" + platform::to_utf8(file.name), file.bytes);
    }
  }
  void TearDown() override {
    // What the run logged and asked for, to read a failure by.
    if (HasFailure()) {
      for (const auto& call : log::testing::calls_snapshot()) std::cerr << LineText(call) << "\n";
      for (const std::string& path : Requested()) std::cerr << "requested " << path << "\n";
    }
    process_->Shutdown();
    process_.reset();
    json_collector_.ExpectNoMore();
    net::SetNetworkSettings(nullptr);
    network_test::TearDown();
  }

  // The script of `type`: its one group "qis_<type>" and `groups` (every group selected); `install` is added to the
  // part's install list; `raw` replaces the whole script.
  std::string Script(const std::string& type, const std::vector<ScriptGroup>& groups = {},
                     const std::string& install = "") {
    std::vector<ScriptGroup> all = {{"qis_" + type, {{"%ROPATH%\\" + type + ".txt", "the " + type + " part"}}, ""}};
    all.insert(all.end(), groups.begin(), groups.end());
    const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\DoradRelease</key>";
    std::string packages = "<pkg name='" + type + "_files'>";
    std::string definitions;
    for (const ScriptGroup& group : all) {
      packages += "<group name='" + group.name + "'/>";
      definitions += "<group name='" + group.name + "'><file-defs>";
      for (const auto& [dest, content] : group.files) {
        definitions += "<file extract_file_order='10' delete_path_order='80'><dest>" + dest + "</dest><sha-256>" + Sha256Hex(content) +
                       "</sha-256></file>";
      }
      definitions += "</file-defs>" + group.extra + "</group>";
    }
    packages += "</pkg>";
    return "<products><pkg-defs>" + packages + "</pkg-defs><part-defs><part type='" + type +
           "'><pkg-list><pkg name='" + type + "_files'/></pkg-list><action-list op='install'><registry-set-value "
           "order='2'>" + key + "<name>" + type + "</name><value-string>v2</value-string></registry-set-value>" +
           install + "<commit-extracted-files order='50'><important>true</important></commit-extracted-files>"
           "</action-list></part></part-defs><group-defs>" + definitions + "</group-defs></products>";
  }

  // A part of one package "<type>_files" holding the files of its script's groups, which the setup state
  // records as installed at the build before `version`.
  repo::part_spec Part(const std::string& type, std::uint32_t version, const std::string& script,
                       const std::vector<ScriptGroup>& groups = {}) {
    std::vector<ScriptGroup> all = {{"qis_" + type, {{"%ROPATH%\\" + type + ".txt", "the " + type + " part"}}, ""}};
    all.insert(all.end(), groups.begin(), groups.end());
    repo::part_spec part;
    part.type = platform::from_utf8(type);
    part.name = platform::from_utf8(type.substr(0, 3));
    part.version = version;
    if (!script.empty()) {
      Write("Src/" + type + ".xml", std::vector<std::uint8_t>(script.begin(), script.end()));
      part.script = machine().host_c("Src/" + type + ".xml");
    }
    repo::package_spec package;
    package.name = platform::from_utf8(type + "_files");
    package.version = 0x21;
    int n = 0;
    for (const ScriptGroup& group : all) {
      for (const auto& [dest, content] : group.files) {
        const std::string source = "Src/" + type + "_" + std::to_string(n++) + ".bin";
        Write(source, std::vector<std::uint8_t>(content.begin(), content.end()));
        package.files.push_back({machine().host_c(source), platform::from_utf8(dest), 0, 0});
      }
    }
    part.packages.push_back(package);
    // The installed product (one build older) has every group of the part.
    PartState& installed = process_->setup_state().setup_ini.parts[part.type];
    installed.current.name = part.name;
    installed.current.version = static_cast<std::int32_t>(version - 1);
    for (const ScriptGroup& group : all) installed.groups[platform::from_utf8(group.name)] = 1;
    return part;
  }

  // The two releases on the server.
  void Serve(const std::vector<repo::part_spec>& program_parts, const std::vector<repo::part_spec>& vps_parts) {
    repo::release_spec program;
    program.parts = program_parts;
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts = vps_parts;
    for (const repo::release_spec* release : {&program, &definitions}) {
      for (const repo::built_file& file : repo::build_release(*release)) {
        Write("Repo/" + platform::to_utf8(file.name), file.bytes);
      }
    }
    server().serve_folder("/repo/", machine().host_c("Repo"));
  }
  // Every part at `version` with its plain script.
  void ServeAll(std::uint32_t version) {
    Serve({Part("setup", version, Script("setup")), Part("program", version, Script("program"))},
          {Part("vps", version, Script("vps")), Part("Vusk2", version, "")});
  }

  // The paths the server was asked for.
  std::vector<std::string> Requested() const {
    std::vector<std::string> paths;
    for (const auto& request : const_cast<ServerRelease*>(this)->server().requests()) paths.push_back(request.target);
    return paths;
  }
  bool WasRequested(const std::string& path) const {
    for (const std::string& asked : Requested()) {
      if (asked == path) return true;
    }
    return false;
  }
  static bool ValueWritten(const wchar_t* name) {
    std::wstring value;
    return registry::get_string(HKEY_LOCAL_MACHINE, kReleaseKey, name, value);
  }
  static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  static std::string ReadHost(const std::wstring& path) {
    const std::vector<std::uint8_t> bytes = files::get_file_content(path);
    return std::string(bytes.begin(), bytes.end());
  }

  void Write(const std::string& host_name, const std::vector<std::uint8_t>& content) {
    const std::filesystem::path path = machine().host_c(host_name);
    std::filesystem::create_directories(path.parent_path());
    sign::write_all(path.string(), content);
  }

  // The process object of the test; a test of an operation that reaches the engine library replaces it.
  virtual std::unique_ptr<MervikProcess> MakeProcess() { return std::make_unique<MervikProcess>(); }

  MervikProcess& process() { return *process_; }
  MervikState& state() { return process_->state(); }
  LocalStorage& storage() { return *process_->local_storage(); }
  // "type.subtype" of the JSON telemetry events, once `count` came in all (JsonCollector::EventsAfter).
  std::vector<std::string> JsonEvents(std::size_t count) { return json_collector_.EventsAfter(count); }

 private:
  plx::tolbin::testing::JsonCollector json_collector_;
  std::unique_ptr<MervikProcess> process_;
};

}  // namespace plx::mervik::testing
