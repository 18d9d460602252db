// The package engine's test fixture: a scaled network machine with the strict update server (and, when a test
// asks, a second strict server as the business mirror), the run state, a download wrapper, the engine over
// both folders, and recording callbacks that answer from the records a test gives them. Releases and server
// definitions are built with the repository builder and written onto the machine.
//
// Threading: the test's main thread; the servers run their own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "base/signing/verified_file.h"
#include "engine/state/mervik_state.h"
#include "net/download/dld_wrapper.h"
#include "net/download/tests/http_get_fixture.h"
#include "net/http/settings/network_settings.h"
#include "packages/engine/pkg_engine.h"
#include "packages/engine/tests/recording_callbacks.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/tests/script_log.h"
#include "tests/support/network_fixture.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/host_files.h"

namespace plx::mervik::testing {

using bytes = std::vector<std::uint8_t>;
using plx::testing::net::answer;
using plx::testing::net::expectation;
using plx::testing::net::update_server;

inline constexpr wchar_t kSetup[] = L"C:\\Setup";
inline constexpr wchar_t kSfx[] = L"C:\\Sfx";

inline std::string Text(const bytes& b) { return std::string(b.begin(), b.end()); }
inline bytes Bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

using plx::testing::download::body;
using plx::testing::download::get;
using plx::testing::download::signature_of;
using plx::testing::download::signed_form;

inline answer Status(int status) {
  answer a;
  a.status = status;
  return a;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
inline bytes Content(const std::wstring& path) { return files::get_file_content(path); }
inline void Put(const std::wstring& path, const bytes& content) {
  files::set_file_content(path, content.data(), content.size(), files::content_create_always);
}

// The built file of that name.
inline const repo::built_file& Built(const std::vector<repo::built_file>& files, const std::wstring& name) {
  for (const repo::built_file& file : files) {
    if (file.name == name) return file;
  }
  throw std::runtime_error("no built file " + platform::to_utf8(name));
}

// Runs `swap` once, right after the first check of the file at `path` (any case), and clears the hook at the end
// of its scope; `swap` answers whether the file was replaced.
class SwapAfterCheck {
 public:
  SwapAfterCheck(std::wstring path, std::function<bool()> swap) : path_(std::move(path)), swap_(std::move(swap)) {
    root::SetAfterVerifyHookForTests([this](const std::wstring& checked) {
      if (ran_ || !platform::iequals(checked, path_)) return;
      ran_ = true;
      swapped_ = swap_();
    });
  }
  ~SwapAfterCheck() { root::SetAfterVerifyHookForTests(nullptr); }
  SwapAfterCheck(const SwapAfterCheck&) = delete;
  SwapAfterCheck& operator=(const SwapAfterCheck&) = delete;

  bool ran() const { return ran_; }
  bool swapped() const { return swapped_; }

 private:
  std::wstring path_;
  std::function<bool()> swap_;
  bool ran_ = false;
  bool swapped_ = false;
};

class EngineTest : public plx::testing::network_test {
 protected:
  double scale() const override { return 100; }

  void SetUp() override {
    network_test::SetUp();
    repository::testing::StartRecording();
    auto network = std::make_shared<net::NetworkSettings>();
    network->publicDnsServers = {platform::from_utf8(plx::testing::k_public_dns_server)};
    net::SetNetworkSettings(network);
    ASSERT_TRUE(CreateDirectoryW(kSfx, nullptr));
    state = std::make_unique<MervikState>();
    wrapper = std::make_shared<downloader::DldWrapper>();
    engine = std::make_unique<PkgEngine>(*state, &callbacks, wrapper);
    engine->SetSetupDir(kSetup);
    engine->SetSfxDir(kSfx);
  }
  void TearDown() override {
    engine.reset();
    wrapper.reset();
    state.reset();
    if (mirror_) plx::testing::expect_server_satisfied(*mirror_);
    net::SetNetworkSettings(nullptr);
    network_test::TearDown();
  }

  update_server& mirror() {
    if (!mirror_) mirror_ = std::make_unique<update_server>();
    return *mirror_;
  }

  // The definition files of `spec` (repo servers) written into `folder`; the files named in `skip` are left out.
  static void WriteServerFiles(const std::wstring& folder, const std::string& spec,
                               const std::vector<std::wstring>& skip = {}) {
    for (const auto& file : repo::build_server_definitions(spec)) {
      if (std::find(skip.begin(), skip.end(), file.name) != skip.end()) continue;
      Put(folder + std::wstring(L"\\") + file.name, file.bytes);
    }
  }
  // A servers definition with the program and definitions classes at `base` of the update server.
  std::string ServersSpec(const std::string& base = "/repo") {
    return "[servers]\ncount=1\nRepoID=repo-7\n[server0]\nprogram " + server().url(base) + "\nvps " +
           server().url(base) + "\n";
  }
  // ServersSpec followed by a mirror definition at "/mirror" of the mirror server.
  std::string MirroredSpec(bool enable, bool allowFallback) {
    return ServersSpec() + "smbupd.def:\n[servers]\ncount=1\n[server0]\nprogram " + mirror().url("/mirror") +
           "\nvps " + mirror().url("/mirror") + "\n[mirror]\nenable=" + (enable ? "1" : "0") +
           "\nallow_fallback=" + (allowFallback ? "1" : "0") + "\n";
  }

  // A host file of the machine with `text`, for package entries.
  std::filesystem::path SourceFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = machine().host_c("Src/" + name);
    std::filesystem::create_directories(path.parent_path());
    sign::write_all(path.string(), Bytes(text));
    return path;
  }
  // A part of one package holding one file.
  repo::part_spec Part(const std::wstring& type, const std::wstring& name, std::uint32_t version,
                       const std::wstring& package, std::uint32_t package_version) {
    repo::part_spec part;
    part.type = type;
    part.name = name;
    part.version = version;
    repo::package_spec p;
    p.name = package;
    p.version = package_version;
    p.files.push_back({SourceFile(platform::to_utf8(package) + ".txt", platform::to_utf8(package)), package + L".txt", 0, 0});
    part.packages.push_back(p);
    return part;
  }
  // The built files written into `folder`.
  static void WriteRelease(const std::wstring& folder, const std::vector<repo::built_file>& files) {
    for (const repo::built_file& file : files) Put(folder + std::wstring(L"\\") + file.name, file.bytes);
  }
  // Every built file answered once below `prefix`.
  void ServeOnce(update_server& on, const std::string& prefix, const std::vector<repo::built_file>& files) {
    for (const repo::built_file& file : files) on.expect(get(prefix + platform::to_utf8(file.name)), body(file.bytes));
  }

  std::string Lines() const {
    std::string text;
    for (const auto& c : log::testing::calls_snapshot()) text += c.site + " " + c.text + "\n";
    return text;
  }
  static int Logged(const std::wstring& text, int level = -1) { return repository::testing::Logged(text, level); }

  RecordingCallbacks callbacks;
  std::unique_ptr<MervikState> state;
  std::shared_ptr<downloader::DldWrapper> wrapper;
  std::unique_ptr<PkgEngine> engine;

 private:
  std::unique_ptr<update_server> mirror_;
};

}  // namespace plx::mervik::testing
