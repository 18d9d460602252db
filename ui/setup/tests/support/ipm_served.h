// A page test with the local in-product-messaging server over HTTPS: the store names the server, the fixture
// declares its answers before the window shows, the machine trusts the server's authority, and at the end any
// held answer is let go, the server stops and its failures are the test's.
//
// Threading: the test's thread, as the page fixture it extends.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "tests/support/network/ipm_server.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"

namespace plx::setup_testing {

template <typename PageTest>
class ipm_served : public PageTest {
 protected:
  static constexpr char k_roots[] = "roots/test-ca.pem";

  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = PageTest::profile();
    p.document["network"]["trusted_roots"].append(k_roots);
    return p;
  }
  // The server's answers, declared before any page shows.
  virtual void declare_ipm() = 0;

  // Call after the store's own fields are set.
  void SetUp() override {
    this->storage.ipm_server = plx::testing::net::ipm_server_value(ipm);
    declare_ipm();
    PageTest::SetUp();
    if (this->HasFatalFailure()) return;
    // Read at each load: in place before the first page shows.
    plx::testing::net::install_test_authority(this->machine().root(), k_roots);
  }
  void TearDown() override {
    ipm.release_held();
    PageTest::TearDown();
    ipm.stop();
    for (const std::string& failure : ipm.failures()) ADD_FAILURE() << "IPM server: " << failure;
  }

  plx::testing::net::update_server ipm{plx::testing::net::test_certificates().good};
};

}  // namespace plx::setup_testing
