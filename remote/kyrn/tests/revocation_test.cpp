// The revocation check against a strict HTTP server that serves the signer's CRL: one fetch kept in the
// process and in crl_cache.json, entries fresh for 719 minutes and stale at 720 or in the future, a revoked
// signer, failed fetches kept as empty entries, unusable cache files, and the lists and URLs that must not
// count (another authority's list, a "file:" point, an answer beyond 10 MiB, a signer whose chain fails).
#include "remote/kyrn/jws/revocation.h"

#include <gtest/gtest.h>

#include <mutex>

#include "base/log/tests/recording_logger.h"
#include "net/http/proxy/global_proxy.h"
#include "net/http/settings/network_settings.h"
#include "net/http/proxy/proxy_settings.h"
#include "platform/windows.h"
#include "remote/kyrn/jws/crl_cache.h"
#include "remote/kyrn/jws/jws_verify.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/tests/fixtures/kyrn_pki_fixture.h"
#include "tests/support/machine_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

namespace tn = plx::testing::net;
namespace pki = plx::testing::pki;

constexpr std::int64_t k_minute = 60;

class Revocation : public testing::pki_test {
 protected:
  void SetUp() override {
    pki_test::SetUp();
    net::SetNetworkSettings(std::make_shared<const net::NetworkSettings>());
    net::GlobalProxy::Set(net::ProxySettings::Make());
    dns().add_a("crl.dorad.test", "127.0.0.1");
  }
  void TearDown() override {
    net::GlobalProxy::Set(nullptr);
    net::SetNetworkSettings(nullptr);
    plx::testing::expect_server_satisfied(crl);
    pki_test::TearDown();
  }

  std::string url(const std::string& name) const {
    return "http://crl.dorad.test:" + std::to_string(crl.port()) + "/" + name + ".crl";
  }
  void serve(const std::string& name, const std::string& body, int status = 200) {
    tn::expectation e;
    e.path = "/" + name + ".crl";
    tn::answer a;
    a.status = status;
    a.body = body;
    crl.expect(e, a);
  }
  static pki::identity signer_for(std::vector<std::string> urls, const pki::identity* issuer = nullptr) {
    pki::signer_request request;
    request.crl_urls = std::move(urls);
    request.issuer = issuer;
    return pki::make_signer(request);
  }
  // Verifies a document of `signer` with the primary root.
  static void verify(const pki::identity& signer) {
    jwsutils::DecodeAndVerify(signed_by(signer, pki::intermediate()), pki::primary_root().certificate_pem,
                              log::GetLogModule());
  }
  static std::int64_t now_seconds() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
  }
  static std::size_t lines_saying(const std::string& text) {
    std::size_t n = 0;
    for (const auto& call : log::testing::calls_snapshot()) n += call.text == text ? 1 : 0;
    return n;
  }
  static void write_cache(const jwsutils::CrlCacheMap& map) { jwsutils::SaveCrlDiskCache(map, nullptr); }
  static jwsutils::CrlCacheMap read_cache() { return jwsutils::LoadCrlDiskCache(nullptr); }

  tn::update_server crl;
  const std::string empty_list = pki::make_crl(pki::intermediate(), {});
};

TEST_F(Revocation, AListIsFetchedOnceAndKeptInTheProcessAndTheFile) {
  const pki::identity signer = signer_for({url("first")});
  serve("first", empty_list);
  verify(signer);
  ASSERT_EQ(crl.requests().size(), 1u);
  const auto stored = read_cache();
  ASSERT_EQ(stored.count(url("first")), 1u);
  EXPECT_EQ(stored.at(url("first")).content, empty_list);
  EXPECT_LE(stored.at(url("first")).fetched / 10000000, now_seconds());

  verify(signer);
  // Gone from the disk while the process's entry is fresh: still no fetch.
  ASSERT_TRUE(DeleteFileW(jwsutils::GetCrlCacheFilePath(nullptr).c_str()));
  verify(signer);
  EXPECT_EQ(crl.requests().size(), 1u);
}

TEST_F(Revocation, AStoredEntryServesFor719MinutesAndNotInTheFuture) {
  const std::int64_t now = now_seconds();
  jwsutils::CrlCacheMap stored;
  stored[url("young")] = {empty_list, (now - 719 * k_minute) * 10000000};
  stored[url("old")] = {empty_list, (now - 720 * k_minute) * 10000000};
  stored[url("future")] = {empty_list, (now + 60 * k_minute) * 10000000};
  write_cache(stored);
  serve("old", empty_list);
  serve("future", empty_list);
  verify(signer_for({url("young")}));
  EXPECT_TRUE(crl.requests().empty());
  verify(signer_for({url("old")}));
  verify(signer_for({url("future")}));
  ASSERT_EQ(crl.requests().size(), 2u);
  // The fetches are stored with their time; the young entry keeps its own.
  const auto after = read_cache();
  EXPECT_GE(after.at(url("old")).fetched / 10000000, now);
  EXPECT_LE(after.at(url("future")).fetched / 10000000, now + k_minute);
  EXPECT_EQ(after.at(url("young")).fetched / 10000000, now - 719 * k_minute);
}

TEST_F(Revocation, ARevokedSignerFailsWithEveryRoot) {
  const pki::identity signer = signer_for({url("revoked")});
  serve("revoked", pki::make_crl(pki::intermediate(), {"77", pki::serial_of(signer.certificate_pem)}));
  try {
    verify(signer);
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(0x80092010));
    EXPECT_STREQ(e.what(), "certificate is revoked");
  }
  try {
    instances->GetBrandingDataVerifier().VerifyJws(signed_by(signer, pki::intermediate()));
    ADD_FAILURE();
  } catch (const exceptions::KyrnError& e) {
    EXPECT_EQ(e.code(), -1);
  }
  EXPECT_EQ(lines_saying("JWS verification failed using KEY_QND_ROOT_CERTIFICATE: certificate is revoked"), 1u);
  EXPECT_EQ(crl.requests().size(), 1u);
}

TEST_F(Revocation, AFailedFetchIsKeptEmptyAndNotRepeated) {
  const pki::identity signer = signer_for({url("missing")});
  serve("missing", "not here", 404);
  verify(signer);
  verify(signer);
  EXPECT_EQ(crl.requests().size(), 1u);
  EXPECT_EQ(lines_saying("crl content is empty"), 2u);
  EXPECT_EQ(lines_saying("Get data failed: 404"), 1u);
  const auto stored = read_cache();
  ASSERT_EQ(stored.count(url("missing")), 1u);
  EXPECT_TRUE(stored.at(url("missing")).content.empty());
}

TEST_F(Revocation, AnUnusableCacheFileIsReadAsEmpty) {
  const std::wstring path = jwsutils::GetCrlCacheFilePath(nullptr);
  const struct {
    const char* name;
    std::string file;
  } rows[] = {{"array", "[]"}, {"empty", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    files::set_file_content(path, row.file.data(), row.file.size(), files::content_create_always);
    serve(row.name, empty_list);
    const std::size_t before = lines_saying("Disk cache file format invalid.");
    verify(signer_for({url(row.name)}));
    EXPECT_GE(lines_saying("Disk cache file format invalid."), before + 1);
  }
  EXPECT_EQ(crl.requests().size(), 2u);
}

TEST_F(Revocation, TheFileKeepsEveryByteAndOnlyUsableMembers) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  jwsutils::CrlCacheMap map;
  map["http://a.test/all.crl"] = {all_bytes, 1700000000LL * 10000000};
  write_cache(map);
  const auto back = read_cache();
  ASSERT_EQ(back.count("http://a.test/all.crl"), 1u);
  EXPECT_EQ(back.at("http://a.test/all.crl").content, all_bytes);
  EXPECT_EQ(back.at("http://a.test/all.crl").fetched, 1700000000LL * 10000000);
  EXPECT_NE(jwsutils::CrlDiskCacheText(map).find("\n    \""), std::string::npos);  // four-space indentation

  const auto parsed = jwsutils::ParseCrlDiskCache(R"({
    "http://a.test/ok.crl": {"crlContent": "ab", "lastFetched": 5, "other": 1},
    "http://a.test/no-time.crl": {"crlContent": "ab"},
    "http://a.test/no-content.crl": {"lastFetched": 5},
    "http://a.test/wide.crl": {"crlContent": "\u0100", "lastFetched": 5},
    "http://a.test/text-time.crl": {"crlContent": "ab", "lastFetched": "5"},
    "http://a.test/not-object.crl": 3
  })",
                                                  nullptr);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed.at("http://a.test/ok.crl").content, "ab");
  EXPECT_EQ(parsed.at("http://a.test/ok.crl").fetched, 50000000);
  EXPECT_TRUE(jwsutils::ParseCrlDiskCache("{not json", nullptr).empty());
}

TEST_F(Revocation, ListsAndPointsThatMustNotCountAreNotUsed) {
  // Another authority's list naming the signer neither revokes it nor is it taken for the issuer's.
  const pki::identity foreign = signer_for({url("foreign")});
  serve("foreign", pki::make_crl(pki::other_authority(), {pki::serial_of(foreign.certificate_pem)}));
  EXPECT_NO_THROW(verify(foreign));
  EXPECT_EQ(lines_saying("crl is not signed by the certificate's issuer"), 1u);

  // A "file:" point is never read, whatever it names.
  const std::string listed = pki::make_crl(pki::intermediate(), {"1"});
  files::set_file_content(L"C:\\list.crl", listed.data(), listed.size(), files::content_create_always);
  const pki::identity local = signer_for({"file:///C:/list.crl"});
  EXPECT_NO_THROW(verify(local));
  EXPECT_EQ(read_cache().count("file:///C:/list.crl"), 0u);

  // An answer beyond 10 MiB counts as a failed fetch.
  const pki::identity huge = signer_for({url("huge")});
  serve("huge", std::string(11 * 1024 * 1024, 'x'));
  const std::size_t empty_before = lines_saying("crl content is empty");
  EXPECT_NO_THROW(verify(huge));
  EXPECT_EQ(lines_saying("crl content is empty"), empty_before + 1);
  EXPECT_TRUE(read_cache().at(url("huge")).content.empty());

  // A signer whose chain leads to no root makes no request at all.
  const pki::identity stranger = signer_for({url("stranger")}, &pki::other_authority());
  EXPECT_THROW(verify(stranger), plx::exceptions::error);
  EXPECT_EQ(crl.requests().size(), 2u);  // "foreign" and "huge"
}

}  // namespace
}  // namespace plx::kyrn
