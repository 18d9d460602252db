// The fixture of the download wrapper's tests against the update server: a scaled network machine, a recording
// progress hub, a watch on the wrapper's pauses, signed files and servers.def files of IP-literal URLs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "net/download/dld_wrapper.h"
#include "net/download/pause.h"
#include "net/download/tests/recording_progress.h"
#include "net/http/settings/network_settings.h"
#include "packages/formats/data_packer.h"
#include "packages/formats/packed_file.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "framework/strings/hex.h"
#include "tests/support/network_fixture.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/file_signer.h"

namespace plx::testing::download {


using bytes = std::vector<std::uint8_t>;
using plx::downloader::DldWrapper;
using plx::testing::net::answer;
using plx::testing::net::expectation;
using plx::testing::net::update_server;

inline constexpr wchar_t k_defs[] = L"C:\\Defs\\servers.def";
inline constexpr wchar_t k_target[] = L"C:\\Data\\file.bin";

inline bytes signed_form(const std::string& text) {
  bytes content(text.begin(), text.end());
  plx::sign::sign_request request;
  request.kinds = {5};
  plx::sign::sign_bytes(content, request);
  return content;
}
inline bytes signature_of(const bytes& signed_file) { return {signed_file.end() - 72, signed_file.end() - 8}; }
inline std::string str(const bytes& b) { return std::string(b.begin(), b.end()); }

inline expectation get(const std::string& path, int times = 1) {
  expectation e;
  e.path = path;
  e.times = times;
  return e;
}
inline answer body(const bytes& b) {
  answer a;
  a.body = str(b);
  return a;
}

inline std::vector<std::string> wrapper_lines() {
  std::vector<std::string> out;
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    if (c.site.rfind("dldwrap|", 0) == 0) out.push_back(c.text);
  }
  return out;
}
inline bool logged(const std::string& text) {
  for (const auto& line : wrapper_lines()) {
    if (line == text) return true;
  }
  return false;
}
inline std::string all_lines() {
  std::string text;
  for (const auto& c : plx::log::testing::calls_snapshot()) text += c.site + " " + c.text + "\n";
  return text;
}

inline bool exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
inline bytes content_of(const std::wstring& p) { return plx::files::get_file_content(p); }

class HttpGet : public plx::testing::network_test {
 protected:
  double scale() const override { return 100; }
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    if (offline_) p.document["network"]["connected"] = false;
    return p;
  }

  void SetUp() override {
    network_test::SetUp();
    plx::log::testing::calls().clear();
    CreateDirectoryW(L"C:\\Data", nullptr);
    hub_ = std::make_unique<plx::testing::download::recording_progress>();
    auto network = std::make_shared<plx::net::NetworkSettings>();
    network->publicDnsServers = {plx::platform::from_utf8(plx::testing::k_public_dns_server)};
    plx::net::SetNetworkSettings(network);
  }
  void TearDown() override {
    hub_.reset();
    if (tls_) plx::testing::expect_server_satisfied(*tls_);
    plx::net::SetNetworkSettings(nullptr);
    network_test::TearDown();
  }

  update_server& tls() {
    if (!tls_) tls_ = std::make_unique<update_server>(plx::testing::net::test_certificates().good);
    return *tls_;
  }

  static void write_spec(const std::string& spec) {
    for (const auto& file : plx::repo::build_server_definitions(spec)) {
      if (file.name == L"servers.def")
        plx::files::set_file_content(k_defs, file.bytes.data(), file.bytes.size(), plx::files::content_create_always);
    }
  }
  // The URLs of class "vps", one section each.
  static void write_urls(const std::vector<std::string>& urls) {
    std::string spec = "[servers]\ncount=" + std::to_string(urls.size()) + "\n";
    for (std::size_t i = 0; i < urls.size(); ++i) spec += "[server" + std::to_string(i) + "]\nvps " + urls[i] + "\n";
    write_spec(spec);
  }
  // The plain server over IPv4 and IPv6 and, when asked, the TLS one likewise.
  void write_servers(bool with_tls) {
    std::vector<std::string> urls = {server().url("/repo")};
    if (server().port6()) urls.push_back(server().url6("/repo"));
    if (with_tls) {
      urls.push_back(tls().url("/repo"));
      if (tls().port6()) urls.push_back(tls().url6("/repo"));
    }
    write_urls(urls);
  }

  // A wrapper over the written servers, starting at type `type` of class "vps" with resolution done.
  std::unique_ptr<DldWrapper> wrapper(int type, bool second_round = false) {
    auto w = std::make_unique<DldWrapper>(hub_.get());
    EXPECT_TRUE(w->servers.Load(k_defs, true, 0, nullptr)) << all_lines();
    w->servers.currentClass = L"vps";
    w->typeMemory[L"vps"] = DldWrapper::TypeMemory{true, second_round, type};
    return w;
  }

  bool offline_ = false;
  std::unique_ptr<plx::testing::download::recording_progress> hub_;
  plx::downloader::PauseWatch pauses_;
  std::unique_ptr<update_server> tls_;
};

}  // namespace plx::testing::download
