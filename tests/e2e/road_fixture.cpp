// The road of the end-to-end runs (see road_fixture.h).
#include "tests/e2e/road_fixture.h"

#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <utility>

#include "base/files/directories/directories.h"
#include "base/ini/ini_values.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/processes/security/file_security.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"
#include "tests/support/program_output.h"
#include "tests/support/service_processes.h"
#include "tools/sign/host_files.h"

namespace plx::e2e {

namespace {

namespace fs = std::filesystem;

const fs::path kBinaries = fs::path(PLX_TEST_BINARY_DIR) / "bin";
constexpr const wchar_t* kPrograms[] = {L"mervik.exe", L"Mervik.dll", L"HTMLayout.dll", L"haltrun.exe"};
constexpr wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The measurement-protocol service's address of the machines, which the address map sends to the server.
constexpr char kAnalyticsAddress[] = "192.0.2.90";
constexpr char kAnalyticsPath[] = "/mp/collect";
// The telemetry collector's paths, the records of format 1 and 3, and the acknowledgement each answers, which
// its sender asks before it counts a record sent ("Receiver-Ack: 1"; a Response whose `success` is true).
constexpr const char* kTelemetryPaths[] = {"/receive3", "/v4/receive/"};
constexpr const char* kTelemetryAcks[] = {"=200:52656365697665722d41636b3a2031", "=200:0801"};
// The JSON telemetry collector's path, which the server answers before the records' "/v4/receive/".
constexpr char kJsonTelemetryPath[] = "/v4/receive/json/";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of `from` at `to` with what the machine keeps beside the bytes: file attributes, creation times and
// security descriptors in extended attributes, the times, the links as links.
void CopyTree(const fs::path& from, const fs::path& to) {
  const std::string copy = "cp -a " + Quoted(from) + " " + Quoted(to);
  ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
}

}  // namespace

void Road::SetUp() {
  work_ = fs::temp_directory_path() / "dorad-e2e" /
          (std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(work_);
  fs::create_directories(work_ / "release/v2");
  manifest_ = read_manifest(fs::path(PLX_E2E_SOURCE_DIR) / "release/manifest.txt");
  NewMachine();
}

void Road::NewMachine() {
  EndMachineProcesses();
  machine_.reset();
  platform::machine_profile profile;
  profile.time_scale = 1000;
  profile.secure_boot = false;
  profile.document["network"]["trusted_roots"].append("roots/test-ca.pem");
  profile.document["devices"]["plxSP"]["0xB2D600CC"] = "01000000";
  // The window the engine opens at the driver around each service action.
  profile.document["devices"]["plxSP"]["0xB2D600AC"] = "";
  profile.document["devices"]["plxSP"]["0xB2D600B0"] = "";
  ShapeProfile(profile);
  machine_ = std::make_unique<plx::testing::temp_machine>(profile);
  if (port_) NameAnalyticsHost();
  const fs::path host = machine_->host_c("Program Files/Dorad");
  fs::create_directories(host);
  for (const wchar_t* program : kPrograms) fs::create_symlink(kBinaries / program, host / program);
  if (fs::exists(work_ / "ca.pem")) {
    fs::create_directories(machine_->root() / "roots");
    fs::copy_file(work_ / "ca.pem", machine_->root() / "roots/test-ca.pem");
  }
  if (fs::exists(work_ / "release/v1/setup.exe")) Unpack();
  MachineMade();
  // This process reads the fault settings at its first change to the machine: made now, before a test sets
  // them for a program it starts.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Warm", nullptr));
}

fs::path Road::SaveMachine() {
  EndMachineProcesses();
  fs::path saved;
  for (int n = 1; fs::exists(saved = work_ / ("saved-" + std::to_string(n))); ++n) {
  }
  // What lives only while the machine runs, and a copy starts without: kernel objects, the services' running
  // state, the RPC endpoints, the windows' sockets of its processes, the registry store's shared index.
  static const char* const kRunning[] = {"kernel.shm", "objects", "services.shm", "rpc", "windows", "registry.db-shm"};
  fs::create_directories(saved);
  for (const fs::directory_entry& entry : fs::directory_iterator(machine_->root())) {
    const fs::path name = entry.path().filename();
    if (std::any_of(std::begin(kRunning), std::end(kRunning), [&](const char* running) { return name == running; })) {
      continue;
    }
    CopyTree(entry.path(), saved / name);
  }
  return saved;
}

void Road::NewMachineFrom(const fs::path& saved) {
  EndMachineProcesses();
  machine_.reset();
  machine_ = std::make_unique<plx::testing::temp_machine>();
  // Its folder becomes the copy while this process stands on a scratch machine of the test's folder.
  const fs::path root = machine_->root();
  platform::attach_machine(work_ / "scratch-machine");
  fs::remove_all(root);
  ASSERT_NO_FATAL_FAILURE(CopyTree(saved, root));
  platform::attach_machine(root);
}

void Road::EndMachineProcesses() {
  if (!machine_) return;
  // The product's service by the id its service manager records, then anything else the runs left running
  // on this machine, by their ids.
  if (SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)) {
    if (SC_HANDLE service = OpenServiceW(manager, L"dorad! Vavovorav", SERVICE_QUERY_STATUS)) {
      std::vector<SC_HANDLE> services{service};
      plx::testing::end_services(services);
    }
    CloseServiceHandle(manager);
  }
  for (const platform::process_info& p : platform::list_processes()) {
    if (p.pid == GetCurrentProcessId() || p.image.empty()) continue;
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.pid)) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
    }
  }
}

void Road::TearDown() {
  server_.reset();
  EndMachineProcesses();
  machine_.reset();
  if (!HasFailure()) fs::remove_all(work_);
}

void Road::EditProfile(const std::function<void(Json::Value&)>& edit) {
  const fs::path profile_path = machine_->root() / "machine.json";
  Json::Value profile;
  {
    std::ifstream in(profile_path, std::ios::binary);
    Json::CharReaderBuilder reader;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(reader, in, &profile, &errors)) << errors;
  }
  edit(profile);
  std::ofstream out(profile_path, std::ios::binary | std::ios::trunc);
  out << profile.toStyledString();
}

void Road::SetTimeScale(double scale) {
  EditProfile([scale](Json::Value& profile) { profile["time_scale"] = scale; });
}

void Road::NameAnalyticsHost() {
  EditProfile([this](Json::Value& profile) {
    profile["network"]["endpoints"][kAnalyticsAddress] = "127.0.0.1:" + std::to_string(port_);
  });
  const fs::path hosts = machine_->host_c("Windows/System32/drivers/etc/hosts");
  fs::create_directories(hosts.parent_path());
  // One address for the analytics hosts: the wizard's hits and the installation event, and the JSON
  // telemetry's collector.
  const std::string line = std::string(kAnalyticsAddress) + " ga4.dorad.test analytics.dorad.test collector.dorad.test";
  if (ReadHost(hosts).find(line) == std::string::npos) {
    std::ofstream out(hosts, std::ios::binary | std::ios::app);
    out << "\r\n" << line << "\r\n";
  }
}

void Road::TakeRequests() {
  if (!server_) return;
  const std::vector<std::string> requests = server_->requests_since_mark();
  const std::vector<std::string> lines = server_->lines();
  // The body the server printed after the next line of `request` not yet read (of its "  body: " or
  // "  body-hex: " lines): posts with the same request line are read in arrival order.
  const auto body_of = [&lines, this](const std::string& request, const std::string& kind) {
    std::string body;
    std::size_t occurrence = 0;
    const std::size_t wanted = bodies_taken_[request]++;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != request || occurrence++ != wanted) continue;
      for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("  ", 0) == 0; ++j) {
        if (lines[j].rfind(kind, 0) == 0) body = lines[j].substr(kind.size());
      }
      break;
    }
    return body;
  };
  for (const std::string& request : requests) {
    // The statistics reports are read from the server's lines (see StatisticsReports).
    if (request.rfind("POST /stats", 0) == 0) continue;
    // The JSON posts share their request lines: they are read in order from the server's lines below.
    if (request.rfind(std::string("POST ") + kJsonTelemetryPath, 0) == 0) continue;
    const bool telemetry = std::any_of(std::begin(kTelemetryPaths), std::end(kTelemetryPaths), [&](const char* path) {
      return request.rfind(std::string("POST ") + path, 0) == 0;
    });
    if (telemetry) {
      telemetry_.emplace_back(request, body_of(request, "  body-hex: "));
    } else if (request.rfind("POST /collect", 0) == 0) {
      hits_.emplace_back(request, body_of(request, "  body: "));
    } else if (request.rfind(std::string("POST ") + kAnalyticsPath, 0) == 0) {
      analytics_.emplace_back(request, body_of(request, "  body: "));
    } else {
      requests_.push_back(request);
    }
  }
  // Every JSON post of this server in arrival order, each with its one body line; those after the ones taken.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(std::string("POST ") + kJsonTelemetryPath, 0) != 0) continue;
    std::string body;
    for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("  ", 0) == 0; ++j) {
      if (lines[j].rfind("  body: ", 0) == 0) body += lines[j].substr(8);
    }
    if (++seen > json_taken_) json_.emplace_back(lines[i], body);
  }
  json_taken_ = seen;
}

std::vector<std::pair<std::string, std::string>> Road::WebAnalyticsHits() {
  TakeRequests();
  return std::exchange(hits_, {});
}

std::vector<std::pair<std::string, std::string>> Road::TelemetryPosts() {
  TakeRequests();
  return std::exchange(telemetry_, {});
}

std::vector<std::pair<std::string, std::string>> Road::JsonTelemetryPosts() {
  TakeRequests();
  return std::exchange(json_, {});
}

std::vector<std::string> Road::Requests() {
  TakeRequests();
  return std::exchange(requests_, {});
}

std::vector<std::pair<std::string, std::string>> Road::AnalyticsPosts() {
  TakeRequests();
  return std::exchange(analytics_, {});
}

void Road::StartServer(const std::vector<std::string>& fault) { StartServerOver(Work() / "release/v2", fault); }

void Road::StartServerOver(const fs::path& root, const std::vector<std::string>& fault) {
  server_.reset();
  json_taken_ = 0;
  bodies_taken_.clear();
  // The release names the server's "/partner" as the partner's conversion endpoint.
  // It also stands for the measurement-protocol service and the statistics servers, which the release names at
  // its "/stats2" and "/stats10".
  std::vector<std::string> arguments{"--root",    root.string(), "--ca",      (Work() / "ca.pem").string(),
                                     "--collect", "/partner",    "--collect", kAnalyticsPath, "--collect", "/collect",
                                     "--collect", "/stats2",     "--collect", "/stats10"};
  // And for the JSON telemetry's collector and the telemetry collector, which the machine's
  // "collector.dorad.test" and "analytics.dorad.test" name too.
  arguments.insert(arguments.end(), {"--collect", kJsonTelemetryPath});
  // And for the in-product-messaging service that the release's IpmServer names: the intro's remote offer.
  arguments.insert(arguments.end(), {"--ipm", "/ipm/"});
  for (std::size_t i = 0; i < std::size(kTelemetryPaths); ++i) {
    arguments.insert(arguments.end(), {"--collect", std::string(kTelemetryPaths[i]) + kTelemetryAcks[i]});
  }
  // Every later server of the test stands on the first one's port, which the release names.
  if (port_) arguments.insert(arguments.end(), {"--port", std::to_string(port_)});
  arguments.insert(arguments.end(), fault.begin(), fault.end());
  server_ = std::make_unique<plx::testing::net::update_server_process>(
      kBinaries / "update-server", arguments, Work() / ("server-" + std::to_string(++servers_) + ".txt"));
  ASSERT_NE(server_->port(), 0) << "the update server did not start";
  if (!port_) {
    port_ = server_->port();
    url_ = server_->url();
    NameAnalyticsHost();
  }
  fs::create_directories(machine_->root() / "roots");
  fs::copy_file(Work() / "ca.pem", machine_->root() / "roots/test-ca.pem", fs::copy_options::overwrite_existing);
}

std::unique_ptr<plx::testing::net::update_server_process> Road::StartOtherServer(const fs::path& root) {
  // The same authority as the release's server: its certificate is the one the machine trusts.
  auto other = std::make_unique<plx::testing::net::update_server_process>(
      kBinaries / "update-server",
      std::vector<std::string>{"--root", root.string(), "--ca", (Work() / "other-ca.pem").string()},
      Work() / ("server-" + std::to_string(++servers_) + ".txt"));
  EXPECT_NE(other->port(), 0) << "the other update server did not start";
  return other;
}

bool Road::BuildTree(const std::string& spec, const fs::path& out, const std::vector<std::string>& servers) {
  std::string build = "DORAD_MACHINE_ROOT=" + Quoted(machine_->root()) + " " + Quoted(kBinaries / "repo") +
                      " build " + Quoted(Sources() / spec) + " " + Quoted(out);
  for (const std::string& server : servers.empty() ? std::vector<std::string>{url_} : servers) {
    build += " --servers " + server;
  }
  build += " >" + Quoted(Work() / "build-tree.txt") + " 2>&1";
  if (std::system(build.c_str()) != 0) {
    ADD_FAILURE() << ReadHost(Work() / "build-tree.txt");
    return false;
  }
  return true;
}

bool Road::MakeRelease(const std::string& corvil) {
  const std::string make = "DORAD_MACHINE_ROOT=" + Quoted(machine_->root()) + " " +
                           Quoted(fs::path(PLX_E2E_SOURCE_DIR) / "make-release") + " " +
                           Quoted(PLX_TEST_BINARY_DIR) + " " + Quoted(Work() / "release") + " " + url_ + " " +
                           (corvil.empty() ? "none" : corvil) + " >" + Quoted(Work() / "make-release.txt") + " 2>&1";
  if (std::system(make.c_str()) != 0) {
    ADD_FAILURE() << ReadHost(Work() / "make-release.txt");
    return false;
  }
  return Unpack();
}

bool Road::Unpack() {
  const std::string unpack = "DORAD_MACHINE_ROOT=" + Quoted(machine_->root()) + " " + Quoted(kBinaries / "repo") +
                             " unpack " + Quoted(Work() / "release/v1/setup.exe") + " 'C:\\Sfx' >/dev/null";
  if (std::system(unpack.c_str()) != 0) {
    ADD_FAILURE() << "repo unpack failed";
    return false;
  }
  return true;
}

void Road::FlipMiddleByte(const fs::path& file) {
  std::vector<std::uint8_t> bytes = sign::read_all(file.string());
  ASSERT_FALSE(bytes.empty()) << file;
  bytes[bytes.size() / 2] ^= 0x20;
  sign::write_all(file.string(), bytes);
}

std::wstring Road::HostCommand(bool from_setup) {
  return from_setup ? L"\"" + product_places().setup + L"\\mervik.exe\"" : L"\"C:\\Program Files\\Dorad\\mervik.exe\"";
}

DWORD Road::Run(const std::wstring& options, bool from_setup, const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    const std::size_t equals = entry.find('=');
    SetEnvironmentVariableW(platform::from_utf8(entry.substr(0, equals)).c_str(),
                            platform::from_utf8(entry.substr(equals + 1)).c_str());
  }
  // No pipe: the product's service, which the run starts, would hold it open.
  const PROCESS_INFORMATION started = plx::testing::start_program(HostCommand(from_setup) + L" " + options);
  for (const std::string& entry : environment) {
    SetEnvironmentVariableW(platform::from_utf8(entry.substr(0, entry.find('='))).c_str(), nullptr);
  }
  if (!started.hProcess) return DWORD(-1);
  // Waits are in machine time, a thousand times faster here: the run is bounded by the test's own limit.
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  if (started.hThread) CloseHandle(started.hThread);
  return code;
}

void Road::InstallVersionOne(const std::vector<std::string>& fault) {
  StartServer(fault);
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  ASSERT_EQ(Differences("install"), "");
  LinkSetupPrograms();
  Requests();
}

std::vector<Road::StatisticsReport> Road::StatisticsReports() const {
  std::vector<StatisticsReport> reports;
  if (!server_) return reports;
  bool in_report = false;
  for (const std::string& line : server_->lines()) {
    if (line.rfind("POST /stats2", 0) == 0 || line.rfind("POST /stats10", 0) == 0) {
      reports.push_back({line.substr(5), {}, {}});
      in_report = true;
    } else if (in_report && line.rfind("  header: ", 0) == 0) {
      reports.back().headers.push_back(line.substr(10));
    } else if (in_report && line.rfind("  body: ", 0) == 0) {
      reports.back().lines.push_back(line.substr(8));
    } else {
      in_report = false;
    }
  }
  for (StatisticsReport& report : reports) {
    // The body's final line feed leaves an empty last line.
    if (!report.lines.empty() && report.lines.back().empty()) report.lines.pop_back();
  }
  return reports;
}

void Road::ExpectVersionOne() {
  EXPECT_EQ(Differences("install"), "");
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D0));
  EXPECT_EQ(StagingFiles(), std::vector<std::string>{});
}

void Road::LinkSetupPrograms() {
  const fs::path setup = machine_->host_c("Program Files/Dorad Software/Dorad/setup");
  fs::create_directories(setup);
  for (const wchar_t* program : kPrograms) {
    if (!fs::exists(fs::symlink_status(setup / program))) fs::create_symlink(kBinaries / program, setup / program);
  }
}

fs::path Road::ChooseGroups(const std::string& lines) {
  // SYSTEM and the administrators may change it, the users only read it.
  static constexpr wchar_t kAdministratorsOnly[] = L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
  const fs::path groups = machine_->host_c("ProgramData/Dorad Software/Dorad/log/InstallGroups.ini");
  fs::create_directories(groups.parent_path());
  EXPECT_TRUE(systools::SetFileSecurityFromSddl(product_places().data + L"\\log", kAdministratorsOnly, false));
  std::ofstream(groups, std::ios::binary) << "[Groups]\r\n" << lines;
  return groups;
}

void Road::EnableSilentUninstall() {
  ASSERT_TRUE(ini::write_string(product_places().setup + L"\\Stats.ini", L"Common", L"SilentUninstallEnabled", L"1"));
}

DWORD Road::Uninstall() {
  EnableSilentUninstall();
  UnlinkSetupPrograms();
  return Run(L"/instop:uninstall", false);
}

void Road::UnlinkSetupPrograms() {
  const fs::path setup = machine_->host_c("Program Files/Dorad Software/Dorad/setup");
  for (const wchar_t* program : kPrograms) fs::remove(setup / program);
}

void Road::PlaceEngineSupportProgram(const std::vector<std::string>& answers) {
  const fs::path defs = machine_->host_c("Program Files/Dorad Software/Dorad/defs");
  plx::testing::install_peer(defs / "dedera.exe", "engine_support_peer");
  std::ofstream out(defs / "dedera.answers", std::ios::binary | std::ios::trunc);
  for (const std::string& answer : answers) out << answer << "\r\n";
}

std::vector<std::string> Road::EngineSupportRuns() const {
  std::vector<std::string> runs;
  std::ifstream in(machine_->host_c("Program Files/Dorad Software/Dorad/defs/dedera.runs"), std::ios::binary);
  for (std::string line; std::getline(in, line);) runs.push_back(line);
  return runs;
}

std::string Road::Differences(const std::string& step) const {
  std::string text;
  for (const std::string& line : differences(manifest_, step, Sources())) text += line + "\n";
  return text;
}

std::string Road::ProgramSideOutside(const std::vector<std::string>& requests, const std::string& channel) {
  const std::string below = "/~o_o~/" + channel + "/";
  std::string outside;
  for (const std::string& r : requests) {
    const bool program_side = r.find("prod-pgm") != std::string::npos || r.find("part-prg") != std::string::npos ||
                              r.find("program_") != std::string::npos;
    if (program_side && r.find(below) == std::string::npos) outside += r + "\n";
  }
  for (const char* name : {"prod-pgm.vpx", "part-prg_qis-190307d1.vpx", "program_core-21-22.vpx"}) {
    const bool asked = std::any_of(requests.begin(), requests.end(),
                                   [&](const std::string& r) { return r.find(below + name) != std::string::npos; });
    if (!asked) outside += std::string("no request for ") + below + name + "\n";
  }
  return outside;
}

bool Road::ServiceRunning() const {
  const std::wstring name = L"dorad! Vavovorav";
  return systools::ServiceExists(name) && systools::IsServiceRunning(name);
}

bool Road::RepairEntryThere() const {
  return registry::value_exists(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair");
}

std::wstring Road::SetupIniValue(const std::wstring& section, const std::wstring& key) const {
  return ini::read_string(product_places().setup + L"\\setup.ini", section, key, L"");
}

std::string Road::EngineLog() const {
  std::string text;
  const fs::path logs = machine_->host_c("ProgramData/Dorad Software/Persistent Data/Dorad/Logs");
  if (!fs::is_directory(logs)) return text;
  for (const auto& entry : fs::directory_iterator(logs)) text += ReadHost(entry.path());
  return text;
}

std::vector<std::string> Road::FilesWhere(const std::function<bool(const fs::path&)>& wanted) const {
  std::vector<std::string> found;
  for (const char* folder : {"Program Files/Dorad Software/Dorad", "ProgramData/Dorad Software/Dorad"}) {
    const fs::path root = machine_->host_c(folder);
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_directory() || entry.is_symlink() || !wanted(entry.path())) continue;
      found.push_back(fs::relative(entry.path(), machine_->host_c("")).string());
    }
  }
  return found;
}

std::vector<std::string> Road::ProductFiles() const {
  return FilesWhere([](const fs::path& path) { return path.extension() != ".log"; });
}

std::vector<std::string> Road::StagingFiles() const {
  return FilesWhere([](const fs::path& path) {
    const std::string name = path.filename().string();
    return name.rfind("plx", 0) == 0 && path.extension() == ".tmp";
  });
}

bool Road::Restart() {
  // A boot-time operation may fail harmlessly (the clean-up of a container folder already gone); the
  // restart itself must happen.
  std::string output;
  plx::testing::run_machine_tool("restart", &output);
  const bool booted = output.find("boot id:") != std::string::npos;
  EXPECT_TRUE(booted) << output;
  return booted;
}

}  // namespace plx::e2e
