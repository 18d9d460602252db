// Test support: a network machine on which "sb.dorad.test" (192.0.2.20) is the strict HTTPS sample server
// with the test authority's "*.dorad.test" certificate, 192.0.2.21 a second server with that certificate
// taking uploads, and 192.0.2.22 one holding the wrong-name certificate; local settings over C:\Data and
// C:\Defs (config.def written by the test before the first read), the product's identity, and the
// submission's log recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/settings.h"
#include "messages/submission/sample_lab.pb.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "tests/support/network_fixture.h"

namespace plx::services::submission::testing {

namespace tn = plx::testing::net;

inline constexpr const char* k_sample_address = "192.0.2.20";
inline constexpr const char* k_upload_address = "192.0.2.21";
inline constexpr const char* k_wrong_address = "192.0.2.22";

// Lines of `component` at `level` (any level: -1) containing `text`.
inline std::size_t logged(const std::string& component, int level, const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : log::testing::calls_snapshot()) {
    const std::string line = c.text.empty() ? std::string(c.wide.begin(), c.wide.end()) : c.text;
    n += c.site.rfind(component + "|", 0) == 0 && (level < 0 || c.level == level) && line.find(text) != std::string::npos;
  }
  return n;
}

inline tn::expectation post(const std::string& path, int times = 1) {
  tn::expectation e;
  e.method = "POST";
  e.path = path;
  e.required = {{"Content-Type", "application/octet-stream"}, {"Host", "sb.dorad.test"}};
  e.times = times;
  return e;
}

inline tn::answer reply(int status, std::string body = {}) {
  tn::answer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// A resolution of wire kind `kind` (0 done, 1 later, 2 upload) and nothing else.
inline SbPlainDataResolution kind_resolution(int kind) {
  SbPlainDataResolution r;
  r.set_resolution(static_cast<SbPlainDataResolution::Resolution>(kind));
  return r;
}

// An answer of the metadata request carrying `resolution`.
inline std::string resolution_body(const SbPlainDataResolution& resolution) {
  SbResponse response;
  *response.mutable_plain_data_resolution() = resolution;
  return response.SerializeAsString();
}

class sample_servers_test : public plx::testing::network_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = network_test::profile();
    auto& endpoints = p.document["network"]["endpoints"];
    endpoints[k_sample_address] = "127.0.0.1:" + std::to_string(sample_->port());
    endpoints[k_upload_address] = "127.0.0.1:" + std::to_string(upload_->port());
    endpoints[k_wrong_address] = "127.0.0.1:" + std::to_string(wrong_->port());
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    log::testing::calls().clear();
    dns().add_a("sb.dorad.test", k_sample_address);
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(*sample_);
    plx::testing::expect_server_satisfied(*upload_);
    plx::testing::expect_server_satisfied(*wrong_);
    network_test::TearDown();
  }
  // Writes config.def and makes the process's settings module over the two folders (once per process).
  void use_config(const std::string& config_def = {}) {
    files::set_file_content(L"C:\\Defs\\config.def", config_def.data(), config_def.size(),
                            files::content_create_always);
    static settings::Config config;
    repository::testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  }
  static void set_text(const wchar_t* path, const std::wstring& value) {
    ASSERT_EQ(settings::AcquireSettingsModule()->SetPropertyString(settings::PropertyPath(path), value), 0) << path;
  }

  std::unique_ptr<tn::update_server> sample_ = std::make_unique<tn::update_server>(tn::test_certificates().good);
  std::unique_ptr<tn::update_server> upload_ = std::make_unique<tn::update_server>(tn::test_certificates().good);
  std::unique_ptr<tn::update_server> wrong_ =
      std::make_unique<tn::update_server>(tn::test_certificates().wrong_name);
};

}  // namespace plx::services::submission::testing
