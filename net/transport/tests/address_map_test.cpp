// The libcurl transport follows the machine's address map: a mapped address without a port reaches the
// loopback server standing for it, and an address named nowhere fails to connect without any traffic.
#include <memory>
#include <string>

#include <curl/curl.h>

#include "net/transport/tests/curl_fixture.h"
#include "tests/support/network/test_certificates.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::curl;

class CurlAddressMap : public curl_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = curl_test::profile();
    p.document["network"]["endpoints"]["192.0.2.10"] = "127.0.0.1:" + std::to_string(tls_->port());
    return p;
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(*tls_);
    curl_test::TearDown();
  }
  std::unique_ptr<update_server> tls_ =
      std::make_unique<update_server>(plx::testing::net::test_certificates().corvil);
};

TEST_F(CurlAddressMap, AMappedAddressIsReachedAndAnUnnamedOneIsUnreachable) {
  tls_->expect(request("GET", "/", {{"Host", "192.0.2.10"}}), reply(200, {}, "mapped"));
  auto out = std::make_shared<Stream>();
  const auto mapped = curl().Get(L"https://192.0.2.10/", {}, {}, {}, out);
  EXPECT_TRUE(mapped.ok) << mapped.error;
  EXPECT_EQ(text_of(*out), "mapped");

  auto nothing = std::make_shared<Stream>();
  const auto unnamed = curl().Get(L"https://203.0.113.7/", {}, {}, {}, nothing);
  EXPECT_FALSE(unnamed.ok);
  EXPECT_EQ(unnamed.status, 0u);
  EXPECT_EQ(unnamed.error, 12000u + CURLE_COULDNT_CONNECT);
}

}  // namespace
