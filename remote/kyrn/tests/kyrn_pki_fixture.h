// A fresh networked machine that trusts the test PKI's time-stamp root, with a Kyrn object registry over
// settings of its own ("C:\KyrnDefs" holds config.def), for the tests of signed data.
//
// Threading: construct and destroy on the test's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "framework/settings/src/property/settings.h"
#include "net/http/transfer/curl_http.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/kyrn_fixture.h"
#include "settings/store_paths/store_paths.h"
#include "tests/support/network_fixture.h"
#include "tests/support/pki/test_jws.h"
#include "tools/sign/file_signer.h"

namespace plx::kyrn::testing {

namespace pki = plx::testing::pki;

// The default fallback resolvers answer at the public-resolver stand-in's `endpoint` on a test machine: no test
// asks a public resolver.
inline void map_fallback_resolvers(platform::machine_profile& p, const std::string& endpoint) {
  for (const std::wstring& server : net::DefaultFallbackDnsServers()) {
    p.document["network"]["dns_endpoints"][std::string(server.begin(), server.end())] = endpoint;
  }
}

class pki_test : public plx::testing::network_test {
 protected:
  platform::machine_profile base_profile() const override {
    platform::machine_profile p;
    p.document["network"]["trusted_roots"].append("roots/pki-timestamp-root.pem");
    map_fallback_resolvers(p, public_dns().endpoint());
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    pki::install_timestamp_root(machine().root());
    settings.emplace();
    instances.emplace(ObjectInstancesConfig{&settings->get()});
  }
  void TearDown() override {
    instances.reset();
    settings.reset();
    network_test::TearDown();
  }

  // Writes config.def with `text`, signed with a text block when `sign` says so.
  void write_config_def(const std::string& text, bool sign) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (sign) {
      plx::sign::sign_request request;
      request.kinds = {4};
      plx::sign::sign_bytes(bytes, request);
    }
    const std::wstring path = settings->get().GetStorePaths().ConfigDefPath();
    files::set_file_content(path, bytes.data(), bytes.size(), files::content_create_always);
  }

  std::optional<local_settings> settings;
  std::optional<ObjectInstances> instances;

 public:
  static std::string payload_text() { return R"({"brand":"partner","n":1})"; }
  static std::string payload() { return pki::base64url(payload_text()); }
  // A document of one signature by `signer` with the intermediate the signer's issuer needs.
  static std::string signed_by(const pki::identity& signer, const pki::identity& intermediate) {
    return pki::jws_document(payload(), {pki::sign(payload(), signer, {&intermediate})});
  }
};

}  // namespace plx::kyrn::testing
