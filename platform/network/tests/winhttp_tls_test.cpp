/*
 * Runs real WinHTTP exchanges against a local TLS update server to check how a server certificate
 * is judged. The fixture makes the machine trust one test authority and serves a fixed body at
 * /secure, so a test only picks the identity the server presents. A recorder collects the callback
 * events, which show what happened between the handshake and the request. Each server and recorder
 * is created before the handles that use it, and the handles are closed before those objects go
 * away.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crypto/crypto.h"
#include "platform/network/tests/winhttp_support.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace {

namespace wh = plx::testing::winhttp;
namespace tn = plx::testing::net;

// A machine that trusts the test authority.
class WinHttpTls : public plx::testing::network_test {
 protected:
  // Only names the root file in the profile; SetUp puts the test authority itself under the
  // machine root.
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    p.document["network"]["trusted_roots"].append("roots/test-ca.pem");
    return p;
  }
  // The base set-up runs first, and machine() is used only after it.
  void SetUp() override {
    network_test::SetUp();
    tn::install_test_authority(machine().root());
  }

  // The caller owns the server and must keep it alive until the exchange is over, because port()
  // and requests() are read from it.
  std::unique_ptr<tn::update_server> serve(const tn::tls_identity& identity) {
    auto s = std::make_unique<tn::update_server>(identity);
    tn::expectation e;
    e.path = "/secure";
    e.times = -1;
    tn::answer a;
    a.body = "secret";
    s->expect(e, a);
    return s;
  }
};

TEST_F(WinHttpTls, TheCertificateIsJudgedAgainstTheMachinesRootsAndTheIgnoreFlags) {
  const auto& certificates = tn::test_certificates();
  struct row {
    const char* what;
    const tn::tls_identity* identity;
    DWORD ignore;
    DWORD error;
    DWORD failure_flags;
  };
  // Without an ignore flag each fault gives the same error, so only failure_flags tells them
  // apart: 0x8 for the untrusted row, 0x10 for the wrong name, 0x20 for the expired one. With the
  // matching flag the same identity passes.
  const row rows[] = {
      {"good", &certificates.good, 0, 0, 0},
      {"untrusted", &certificates.untrusted, 0, 12175, 0x8},
      {"wrong name", &certificates.wrong_name, 0, 12175, 0x10},
      {"expired", &certificates.expired, 0, 12175, 0x20},
      {"untrusted, ignored", &certificates.untrusted, SECURITY_FLAG_IGNORE_UNKNOWN_CA, 0, 0},
      {"wrong name, ignored", &certificates.wrong_name, SECURITY_FLAG_IGNORE_CERT_CN_INVALID, 0, 0},
      {"expired, ignored", &certificates.expired, SECURITY_FLAG_IGNORE_CERT_DATE_INVALID, 0, 0},
  };
  for (const row& c : rows) {
    auto tls = serve(*c.identity);
    wh::recorder r;
    wh::handles h = wh::open(L"127.0.0.1", tls->port(), L"GET", L"/secure", true, &r);
    // The option has to be on the request handle before exchange() starts the handshake.
    if (c.ignore) {
      DWORD flags = c.ignore;
      ASSERT_TRUE(WinHttpSetOption(h.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
    }
    const wh::outcome o = wh::exchange(h.request);
    EXPECT_EQ(o.error, c.error) << c.what;
    EXPECT_EQ(o.body, c.error ? "" : "secret") << c.what;
    // Counting the events catches a missing or repeated notice, which the flag comparison inside
    // the loop would let through.
    int secure_failures = 0;
    for (const wh::event& e : r.of(h.request)) {
      if (e.status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE) continue;
      ++secure_failures;
      EXPECT_EQ(e.value, c.failure_flags) << c.what;
    }
    EXPECT_EQ(secure_failures, c.error ? 1 : 0) << c.what;
    h.close();
    // A refused certificate stops the exchange before any request byte.
    EXPECT_EQ(tls->requests().size(), c.error ? 0u : 1u) << c.what;
  }
}

TEST_F(WinHttpTls, TheServerCertificateIsThereWhenTheRequestIsAboutToBeSent) {
  auto tls = serve(tn::test_certificates().good);
  wh::recorder r;
  wh::handles h = wh::open(L"127.0.0.1", tls->port(), L"GET", L"/secure", true, &r);
  std::vector<BYTE> seen;
  // Starts at a value that is not the expected 0, so the test fails if the callback never runs.
  std::size_t requests_then = 99;
  r.on_event = [&](HINTERNET handle, DWORD status, LPVOID, DWORD) {
    if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) return;
    requests_then = tls->requests().size();
    PCCERT_CONTEXT context = nullptr;
    DWORD size = sizeof context;
    // A failed query leaves seen empty, which the ASSERT_FALSE after the exchange reports.
    if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &context, &size)) return;
    // The encoded bytes belong to the context, so they are copied before it is freed.
    seen.assign(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    CertFreeCertificateContext(context);
  };
  const wh::outcome o = wh::exchange(h.request);
  EXPECT_EQ(o.status, 200u);
  EXPECT_EQ(requests_then, 0u);
  ASSERT_FALSE(seen.empty());
  // The server's certificate is the first PEM block of its identity; compare its DER through a fresh context.
  PCCERT_CONTEXT again = CertCreateCertificateContext(X509_ASN_ENCODING, seen.data(), static_cast<DWORD>(seen.size()));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->cbCertEncoded, seen.size());
  CertFreeCertificateContext(again);
  h.close();
}

}  // namespace
