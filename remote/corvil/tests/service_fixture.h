// Test support: a network machine whose address map sends the service's three addresses ("corvil.dorad.test":
// A 192.0.2.10, A 192.0.2.11, AAAA 2001:db8::10) to a strict HTTPS server with the service's test identity, a
// setup folder C:\Setup, and helpers to read files and count the syncer's log lines.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "tests/support/network_fixture.h"

namespace plx::testing::corvil {

inline std::size_t logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : log::testing::calls_snapshot()) {
    const std::string wide(c.wide.begin(), c.wide.end());  // the lines' texts are ASCII
    n += c.site.rfind("corvsync|", 0) == 0 && (c.text == text || (!c.wide.empty() && wide == text));
  }
  return n;
}

// "<none>" when the file cannot be opened.
inline std::string file_text(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<none>";
  std::string text(65536, '\0');
  DWORD got = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(file);
  text.resize(got);
  return text;
}

inline net::expectation post(int times) {
  net::expectation e;
  e.method = "POST";
  e.path = "/";
  e.required = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Host", "corvil.dorad.test"}};
  e.times = times;
  return e;
}

class service_test : public network_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = network_test::profile();
    const std::string endpoint = "127.0.0.1:" + std::to_string(service_->port());
    for (const char* address : {"192.0.2.10", "192.0.2.11"}) p.document["network"]["endpoints"][address] = endpoint;
    // The IPv6 address stands on the server's IPv6 side where the host has one.
    p.document["network"]["endpoints"]["2001:db8::10"] =
        service_->port6() ? "[::1]:" + std::to_string(service_->port6()) : endpoint;
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    log::testing::calls().clear();
    dns().add_a("corvil.dorad.test", "192.0.2.10");
    dns().add_a("corvil.dorad.test", "192.0.2.11");
    dns().add_aaaa("corvil.dorad.test", "2001:db8::10");
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Setup", nullptr));
  }
  void TearDown() override {
    expect_server_satisfied(*service_);
    network_test::TearDown();
  }
  // A fresh server on the same port (the address map names it) after checking the one before.
  void RenewService() {
    service_->stop();
    for (const std::string& failure : service_->failures()) ADD_FAILURE() << failure;
    service_ = std::make_unique<net::update_server>(net::test_certificates().corvil, service_->port());
  }

  std::unique_ptr<net::update_server> service_ =
      std::make_unique<net::update_server>(net::test_certificates().corvil);
};

}  // namespace plx::testing::corvil
