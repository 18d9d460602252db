// The road of the end-to-end runs: a fresh Windows 10 x64 machine at time scale 1000 that trusts the update
// server's test authority, the real host program with the engine and the shutdown blocker, the update-server
// program over version 2 of the release, the release built by tests/e2e/make-release with the repository
// builder, and runs of the host program with the command lines the stub and the product's own entries use.
//
// Threading: the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "tests/e2e/release_manifest.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network/update_server_process.h"

namespace Json {
class Value;
}  // namespace Json

namespace plx::e2e {

// What a silent self-extracting start of the stub passes (start mode 3): its extraction folder, and the
// product and edition the container was built for.
inline constexpr wchar_t kSilentSfx[] = L"/sfx /silent /sfxstorage:C:\\Sfx /prod:qis /edition:1";

class Road : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the update-server program over version 2's folder with `fault` options (--fault PATH ...),
  // collecting "/partner" (the release's partner endpoint); a server started before is ended first. The release names the first server's port, where every later
  // one stands again.
  void StartServer(const std::vector<std::string>& fault = {});
  // The same over another tree of the test's folder (a hostile server's), on the same port.
  void StartServerOver(const std::filesystem::path& root, const std::vector<std::string>& fault = {});
  // One more update-server program over `root` on a port of its own (a second server of servers.def).
  std::unique_ptr<plx::testing::net::update_server_process> StartOtherServer(const std::filesystem::path& root);
  // `repo build` of the description `spec` (a file of the prepared sources) into `out`, naming `servers` (the
  // release's server when empty); false (with a failure) when the tool failed.
  bool BuildTree(const std::string& spec, const std::filesystem::path& out, const std::vector<std::string>& servers = {});
  // The URL of the release's server.
  const std::string& url() const { return url_; }
  // Builds both versions for the running server (once per test), their servers.def naming `corvil` as the
  // remote-configuration host ("none" when empty), and unpacks version 1's container into C:\Sfx; false
  // (with a failure) when a tool failed.
  bool MakeRelease(const std::string& corvil = "");
  // Version 1's container unpacked into C:\Sfx of the current machine.
  bool Unpack();

  // One run of the host program from where the stub starts it (`from_setup`: from the setup folder, as the
  // product's own entries do); its exit code. `environment` ("NAME=value") goes to that run only.
  DWORD Run(const std::wstring& options, bool from_setup, const std::vector<std::string>& environment = {});
  DWORD Install() { return Run(kSilentSfx, false); }
  // The server over version 2 (with `fault`), the release, the installation of version 1 that the manifest
  // describes, ready for an update from the setup folder.
  void InstallVersionOne(const std::vector<std::string>& fault = {});
  // Version 1 exactly as it was installed: files, values, setup.ini, no staged copies.
  void ExpectVersionOne();
  // The setup part's programs where it installs them: links to the build's (too large to pack).
  void LinkSetupPrograms();
  void UnlinkSetupPrograms();

  // The groups a change is to leave ("[Groups]" lines such as "qis_opt_a=0"): InstallGroups.ini where the
  // other program leaves it, in a folder that only administrators can write (the engine ignores the file
  // anywhere else). Its host path.
  std::filesystem::path ChooseGroups(const std::string& lines);
  // What an administrator sets to let the product be uninstalled without its window.
  void EnableSilentUninstall();
  // Silently, from outside the setup folder, which the uninstallation removes: the setup part's program
  // links go first.
  DWORD Uninstall();

  // The stand-in of the engine-support program at "dedera.exe" of the definitions folder, answering with
  // `answers` ("option=value" lines, such as "get_latest_pagedownloadid_cookie=D-1") from then on.
  void PlaceEngineSupportProgram(const std::vector<std::string>& answers);
  // The command lines of its runs so far.
  std::vector<std::string> EngineSupportRuns() const;

  // The machine's differences from the manifest after `step`, each a line ("" when it agrees).
  std::string Differences(const std::string& step) const;
  // The update server's requests since the last call, without the measurement-protocol posts, the
  // web-analytics hits, the telemetry collectors' posts and the statistics reports.
  std::vector<std::string> Requests();
  // The measurement-protocol posts ("POST /mp/collect?...") since the last call, each followed by its body.
  std::vector<std::pair<std::string, std::string>> AnalyticsPosts();
  // The web-analytics consumer's hits ("POST /collect...") since the last call, each with its body.
  std::vector<std::pair<std::string, std::string>> WebAnalyticsHits();
  // The telemetry collector's posts ("POST /receive3", "POST /v4/receive/gpb") since the last call, each with
  // its body in hexadecimal as it came (gzip-compressed where the request says so).
  std::vector<std::pair<std::string, std::string>> TelemetryPosts();
  // The JSON telemetry collector's posts ("POST /v4/receive/json/70", ...) since the last call, each with its
  // body as the server printed it.
  std::vector<std::pair<std::string, std::string>> JsonTelemetryPosts();
  // Every statistics report the server got so far, in arrival order: its path ("/stats2", "/stats10"),
  // its headers and its body lines as the server decoded them.
  struct StatisticsReport {
    std::string path;
    std::vector<std::string> headers;  // "Name: value"
    std::vector<std::string> lines;    // the body's lines, without their line feeds
  };
  std::vector<StatisticsReport> StatisticsReports() const;
  // The program side's update requests (its product description, part descriptions, packages and diffs)
  // that are not below "~o_o~/<channel>/", and the product description, the program part and the diff of
  // version 2 when none of the requests asks for them there; one line each, "" when all are below it.
  static std::string ProgramSideOutside(const std::vector<std::string>& requests, const std::string& channel);
  bool ServiceRunning() const;
  bool RepairEntryThere() const;
  // A value of setup.ini ("" when absent).
  std::wstring SetupIniValue(const std::wstring& section, const std::wstring& key) const;
  // The engine's log of every run.
  std::string EngineLog() const;
  // Every file below the program and data folders but the logs and the setup part's program links.
  std::vector<std::string> ProductFiles() const;
  // Files named plx*.tmp below the program, data and setup folders.
  std::vector<std::string> StagingFiles() const;
  // The files below the program and data folders (relative to drive C) that `wanted` takes.
  std::vector<std::string> FilesWhere(const std::function<bool(const std::filesystem::path&)>& wanted) const;
  // `machine restart`: the boot-time work; false when the tool failed.
  bool Restart();

  // The machine's time scale (machine seconds per real second) for the processes that start from now on.
  void SetTimeScale(double scale);

  // A fresh machine in place of the current one (the release and the server stay): for runs that each
  // need their own.
  void NewMachine();
  // The current machine's folder copied into the test's folder, its programs ended, for NewMachineFrom: the
  // drives, the registry and the profile with the files' extended attributes, without what lives only while
  // a machine runs (kernel objects, the services' running state, RPC endpoints, its processes' window
  // sockets), as a machine shut down. The copy's path.
  std::filesystem::path SaveMachine();
  // A copy of the folder `saved` (of SaveMachine) in place of the current machine: for runs that each start
  // from the same state.
  void NewMachineFrom(const std::filesystem::path& saved);
  // Flips one byte in the middle of a file of the host.
  static void FlipMiddleByte(const std::filesystem::path& file);

  // The test's own folder of the host: the release and the server's output, beside the machine.
  const std::filesystem::path& Work() const { return work_; }
  std::filesystem::path Sources() const { return Work() / "release/src"; }
  const std::vector<manifest_entry>& manifest() const { return manifest_; }
  const plx::testing::temp_machine& machine() const { return *machine_; }
  plx::testing::net::update_server_process* server() { return server_.get(); }

  static std::wstring HostCommand(bool from_setup);

  // What a derived road adds to each machine's profile, and to the machine once it is made.
  virtual void ShapeProfile(platform::machine_profile& profile) const { static_cast<void>(profile); }
  virtual void MachineMade() {}

 private:
  void EndMachineProcesses();
  // The server's requests since the last mark, sorted into `requests_`, `analytics_`, `hits_`, `telemetry_`
  // and `json_`.
  void TakeRequests();
  // "ga4.dorad.test" and "analytics.dorad.test" in the machine's hosts file, its address sent to the server's port by the address map.
  void NameAnalyticsHost();
  // `edit` applied to the machine's profile (machine.json), which every process reads as it starts.
  void EditProfile(const std::function<void(Json::Value&)>& edit);

  std::filesystem::path work_;
  std::unique_ptr<plx::testing::temp_machine> machine_;
  std::unique_ptr<plx::testing::net::update_server_process> server_;
  std::string url_;
  std::uint16_t port_ = 0;
  int servers_ = 0;
  std::vector<manifest_entry> manifest_;
  std::vector<std::string> requests_;
  std::vector<std::pair<std::string, std::string>> analytics_;
  std::vector<std::pair<std::string, std::string>> telemetry_;
  std::vector<std::pair<std::string, std::string>> json_;
  std::size_t json_taken_ = 0;  // the JSON posts of the running server already in `json_` or given out
  std::map<std::string, std::size_t> bodies_taken_;  // the running server's posts read, by request line
  std::vector<std::pair<std::string, std::string>> hits_;
};

}  // namespace plx::e2e
