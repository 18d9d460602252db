// A host of the web-analytics tests: a strict HTTPS server of the test authority that the machine reaches by
// a name of the hosts file, whose address of 192.0.2.0/24 the profile's address map sends to the server.
//
// Thread safety: set up on the test's main thread; the server serves from its own threads.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/files/operations/file_content.h"
#include "platform/machine/machine.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"

namespace plx::webanalytics::testing {

class TestHost {
 public:
  TestHost(const char* address, const char* name)
      : server(plx::testing::net::test_certificates().good), address_(address), name_(name) {}

  // The address map and the trusted root; `endpoint` empty: the server's own.
  void AddTo(platform::machine_profile& profile, const std::string& endpoint = {}) const {
    profile.document["network"]["endpoints"][address_] =
        endpoint.empty() ? "127.0.0.1:" + std::to_string(server.port()) : endpoint;
    profile.document["network"]["trusted_roots"].append("roots/test-ca.pem");
  }
  // On the running machine: the authority's root file and a hosts file of (address, name) lines.
  static void Install(const std::filesystem::path& machine_root,
                      std::initializer_list<std::pair<const char*, const char*>> hosts) {
    plx::testing::net::install_test_authority(machine_root, "roots/test-ca.pem");
    std::string lines;
    for (const auto& [address, name] : hosts) lines += std::string(address) + " " + name + "\r\n";
    files::set_file_content(L"C:\\Windows\\System32\\drivers\\etc\\hosts", lines.data(), lines.size(),
                            files::content_create_always);
  }
  plx::testing::net::update_server server;

 private:
  std::string address_;
  std::string name_;
};

}  // namespace plx::webanalytics::testing
