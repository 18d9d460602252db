#include "net/download/tests/http_get_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::download;
using plx::downloader::DldWrapper;
using plx::testing::net::answer;
using plx::testing::net::update_server;

TEST_F(HttpGet, EveryTypeIgnoredEndsWithoutATransferOrAPause) {
  const wchar_t names[] = L"Dwn_Curl_IPv4\0Dwn_WinHttp_IPv4\0Dwn_Curl_IPv6\0Dwn_WinHttp_IPv6\0Dwn_Curl_IPv4_ssl\0"
                          L"Dwn_Curl_IPv6_ssl\0";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software\\Dorad", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            0);
  ASSERT_EQ(RegSetValueExW(key, L"Mervik_IgnoredDownloadTypes", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(names), sizeof names),
            0);
  RegCloseKey(key);
  write_servers(false);
  DldWrapper fresh(hub_.get());
  ASSERT_EQ(fresh.ignoredTypes.size(), 6u);
  ASSERT_TRUE(fresh.servers.Load(k_defs, true, 0, nullptr));
  fresh.servers.currentClass = L"vps";

  EXPECT_EQ(fresh.HttpGet(L"file.bin", k_target, false, 0, false, {}), 0xA10Bu);
  const std::vector<std::string> plain = {
      "HttpGet: download type Curl IPv4 ignored!", "HttpGet: download type WinHttp IPv4 ignored!",
      "HttpGet: download type Curl IPv6 ignored!", "HttpGet: download type WinHttp IPv6 ignored!"};
  std::vector<std::string> expected = plain;
  expected.insert(expected.end(), plain.begin(), plain.end());
  expected.push_back("HttpGet: download type Curl IPv4 SSL ignored!");
  expected.push_back("HttpGet: download type Curl IPv6 SSL ignored!");
  EXPECT_EQ(wrapper_lines(), expected);
  EXPECT_TRUE(server().requests().empty());
  EXPECT_TRUE(pauses_.pauses().empty());
  EXPECT_EQ(fresh.statistics.files, 0u);
}

TEST_F(HttpGet, AFreshClassResolvesThenTakesTheFirstTypeNotIgnoredAndRemembersIt) {
  const bytes file = signed_form("a description\n");
  expectation e = get("/repo/d/file.bin");
  e.required = {{"User-Agent", "dorad! Vavovorav (mervik)"}};
  server().expect(e, body(file));
  write_servers(false);
  DldWrapper w(hub_.get());
  w.ignoredTypes = {L"Dwn_Curl_IPv4"};
  ASSERT_TRUE(w.servers.Load(k_defs, true, 0, nullptr));
  w.servers.currentClass = L"vps";

  ASSERT_EQ(w.HttpGet(L"d/file.bin", k_target, false, 0, false, signature_of(file)), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), file);
  EXPECT_EQ(w.typeMemory[L"vps"].type, DldWrapper::kWinHttpIPv4);
  EXPECT_TRUE(w.typeMemory[L"vps"].resolved);
  // IP literals need no resolution: no pause, and no failed resolution shown.
  EXPECT_TRUE(pauses_.pauses().empty());
  for (const auto& text : hub_->descriptions()) EXPECT_NE(text, L"DNS resolve has failed");
  EXPECT_EQ(w.statistics.files, 1u);
  EXPECT_EQ(w.statistics.filesOK, 1u);
  EXPECT_EQ(w.statistics.bytesOK, file.size());
  EXPECT_EQ(w.statistics.RetriesTotal, 0u);
  ASSERT_TRUE(w.statistics.lastServers[L"vps"]);
  EXPECT_EQ(w.statistics.lastServers[L"vps"]->url, plx::platform::from_utf8(server().url("/repo")));
  EXPECT_TRUE(logged("HttpGet: 'd/file.bin' DSA verification was successfull"));
  const auto shown = hub_->descriptions();
  EXPECT_EQ(shown.back(), L"File downloaded: file.bin");
  EXPECT_EQ(hub_->position(), file.size());
}

TEST_F(HttpGet, NamesThatDoNotResolveEndTheCallUnlessAProxyResolvesThem) {
  for (auto* responder : {&dns(), &public_dns()}) {
    responder->set_fault("upd.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  }
  write_urls({"http://upd.dorad.test/repo"});
  {
    DldWrapper w(hub_.get());
    ASSERT_TRUE(w.servers.Load(k_defs, true, 0, nullptr));
    w.servers.currentClass = L"vps";
    EXPECT_EQ(w.HttpGet(L"file.bin", k_target, false, 0, false, {}), 0xA10Au);
    EXPECT_EQ(pauses_.pauses(), (std::vector<std::uint32_t>{5000, 5000}));
    EXPECT_TRUE(w.typeMemory.empty());
    EXPECT_EQ(w.statistics.lastError, 0xA10Au);
    int failures = 0;
    for (const auto& text : hub_->descriptions()) failures += text == L"DNS resolve has failed";
    EXPECT_EQ(failures, 3);
    EXPECT_TRUE(logged("HttpGet: dns resolves were not successfull during 'file.bin' downloading"));
  }

  // Through an HTTP proxy the name goes to the proxy as it is.
  const bytes file = signed_form("by name\n");
  server().act_as_proxy();
  server().expect(get("/repo/file.bin"), body(file));
  DldWrapper w(hub_.get());
  ASSERT_TRUE(w.servers.Load(k_defs, true, 0, nullptr));
  w.servers.currentClass = L"vps";
  w.proxySettings.ProxyType = 2;
  w.proxySettings.ProxyName = "127.0.0.1";
  w.proxySettings.Port = server().port();
  ASSERT_EQ(w.HttpGet(L"file.bin", k_target, false, 0, false, {}), 0u) << all_lines();
  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "http://upd.dorad.test/repo/file.bin");
}

TEST_F(HttpGet, ARefusedResumeStartsTheSameTypeAgainFromAnEmptyFile) {
  const bytes file = signed_form(std::string(3000, 'r'));
  answer refused = body(file);
  refused.range = answer::range_mode::refuse;
  expectation resumed = get("/repo/file.bin");
  resumed.required = {{"Range", "bytes=1000-"}};
  server().expect(resumed, refused);
  expectation fresh = get("/repo/file.bin");
  fresh.absent = {"Range"};
  server().expect(fresh, body(file));
  write_servers(false);
  const std::string stale(1000, 's');
  plx::files::set_file_content(DldWrapper::PartialName(k_target), stale.data(), stale.size(),
                               plx::files::content_create_always);
  auto w = wrapper(DldWrapper::kCurlIPv4);

  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, true, 0, false, {}), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), file);
  EXPECT_EQ(pauses_.pauses(), std::vector<std::uint32_t>{2000});
  EXPECT_EQ(w->typeMemory[L"vps"].type, DldWrapper::kCurlIPv4);
  EXPECT_TRUE(logged("HttpGet: 'file.bin' range is not satisfiable - turning off resume"));
  EXPECT_EQ(w->statistics.lastHttpStatus, 416u);
  EXPECT_EQ(w->statistics.RetriesTotal, 1u);
}

TEST_F(HttpGet, AnotherSignatureOnAPlainTypeJumpsToTlsWhichTheClassThenKeeps) {
  const bytes good = signed_form("the real one\n");
  const bytes other = signed_form("a planted one\n");
  server().expect(get("/repo/file.bin"), body(other));
  tls().expect(get("/repo/file.bin"), body(good));
  tls().expect(get("/repo/next.bin"), body(good));
  write_servers(true);
  auto w = wrapper(DldWrapper::kWinHttpIPv4);

  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, false, 0, false, signature_of(good)), 0u) << all_lines();
  EXPECT_TRUE(logged("HttpGet: DSA signature of 'file.bin' is valid but doesn't match the expected value " +
                     plx::platform::to_utf8(plx::strings::BytesToHexStringW(signature_of(good))) + "!"));
  EXPECT_TRUE(logged("HttpGet: 'file.bin' DSA verification has failed on non-SSL connections"));
  EXPECT_TRUE(logged("HttpGet: download type switched to Curl IPv4 SSL"));
  EXPECT_EQ(w->typeMemory[L"vps"].type, DldWrapper::kCurlIPv4Ssl);
  EXPECT_EQ(w->statistics.lastError, 0xA006u);

  // The next file of the class starts over TLS and resolves nothing.
  ASSERT_EQ(w->HttpGet(L"next.bin", k_target, false, 0, false, {}), 0u) << all_lines();
  EXPECT_EQ(pauses_.pauses(), std::vector<std::uint32_t>{2000});
  EXPECT_EQ(server().requests().size(), 1u);
}

TEST_F(HttpGet, AfterAFailedCheckTheClassesOtherUrlIsTriedBeforeTheTypeChanges) {
  const bytes good = signed_form("the real one\n");
  const bytes other = signed_form("a planted one\n");
  update_server planting;
  planting.expect(get("/repo/file.bin"), body(other));
  server().expect(get("/repo/file.bin"), body(good));
  write_urls({planting.url("/repo"), server().url("/repo")});
  auto w = wrapper(DldWrapper::kCurlIPv4);
  // The planting server first, whatever the random choice would have been.
  auto first = std::make_shared<plx::downloader::ChosenUrl>();
  first->url = plx::platform::from_utf8(planting.url("/repo"));
  w->servers.chosen[L"vps"] = first;

  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, false, 0, false, signature_of(good)), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), good);
  EXPECT_TRUE(logged("HttpGet: 'file.bin' failed its check at '" + planting.url("/repo/file.bin") +
                     "' - another url of the class follows"))
      << all_lines();
  EXPECT_FALSE(logged("HttpGet: 'file.bin' DSA verification has failed on non-SSL connections"));
  EXPECT_EQ(w->typeMemory[L"vps"].type, DldWrapper::kCurlIPv4) << "the type stays";
  plx::testing::expect_server_satisfied(planting);
}

class HttpGetOffline : public HttpGet {
 protected:
  void SetUp() override {
    offline_ = true;
    HttpGet::SetUp();
  }
};

TEST_F(HttpGetOffline, TenFailedTransfersAnswerNoConnectionAndAMismatchStandsAsItIs) {
  const std::string refusing = std::to_string(update_server::refusing_port());
  write_urls({"http://127.0.0.1:" + refusing + "/repo", "http://[::1]:" + refusing + "/repo",
              "https://127.0.0.1:" + refusing + "/repo", "https://[::1]:" + refusing + "/repo"});
  auto w = wrapper(DldWrapper::kCurlIPv4);
  EXPECT_EQ(w->HttpGet(L"file.bin", k_target, false, 0, false, {}), 0xA106u) << all_lines();
  EXPECT_EQ(w->statistics.files, 10u);
  EXPECT_EQ(w->statistics.RetriesTotal, 10u);
  EXPECT_EQ(pauses_.pauses(), std::vector<std::uint32_t>(9, 2000));
  EXPECT_EQ(w->typeMemory[L"vps"].type, DldWrapper::kCurlIPv4);
  EXPECT_TRUE(w->typeMemory[L"vps"].secondRound);
  EXPECT_FALSE(exists(k_target));

  // A valid file with another signature over the last type ends as it is, without asking for the connection.
  if (!tls().port6()) GTEST_SKIP() << "no ::1 here";
  const bytes other = signed_form("a planted one\n");
  tls().expect(get("/repo/file.bin"), body(other));
  write_servers(true);
  auto last = wrapper(DldWrapper::kCurlIPv6Ssl, true);
  EXPECT_EQ(last->HttpGet(L"file.bin", k_target, false, 0, false, signature_of(signed_form("x"))), 0xA006u);
  EXPECT_TRUE(logged("HttpGet: 'file.bin' DSA verification has failed on Curl IPv6 SSL"));
  EXPECT_FALSE(exists(k_target));
}

TEST_F(HttpGet, ACompressedFileIsCheckedInBothFormsAndKeptUnpacked) {
  const bytes inner = signed_form(std::string(20000, 'c') + "end");
  bytes packed;
  ASSERT_EQ(plx::mervik::PackBuffer(plx::mervik::kPackerLzma, inner, packed), 0);
  bytes damaged = packed;
  damaged[16] ^= 1;  // the announced unpacked size
  plx::sign::sign_request request;
  request.kinds = {5};
  plx::sign::sign_bytes(packed, request);
  plx::sign::sign_bytes(damaged, request);
  server().expect(get("/repo/pkg.vpx"), body(packed));
  server().expect(get("/repo/broken.vpx"), body(damaged));
  write_servers(false);
  auto w = wrapper(DldWrapper::kCurlIPv4);

  ASSERT_EQ(w->HttpGet(L"pkg.vpx", k_target, false, 0, true, {}), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), inner);
  EXPECT_TRUE(logged("HttpGet: compressed 'pkg.vpx' DSA verification was successfull"));
  EXPECT_TRUE(logged("HttpGet: uncompressed 'pkg.vpx' DSA verification was successfull"));

  // Only the plain server exists: the later types find no URL, and the broken file is not kept: the previous
  // copy at the target stays as it was.
  EXPECT_EQ(w->HttpGet(L"broken.vpx", k_target, false, 0, true, {}), 0xA002u) << all_lines();
  EXPECT_EQ(content_of(k_target), inner);
  EXPECT_FALSE(exists(DldWrapper::PartialName(k_target)));
  EXPECT_TRUE(logged("HttpGet: 'broken.vpx' DSA verification has failed on non-SSL connections"));
}

TEST_F(HttpGet, ABodyCutShortFailsItsCheckOnPlainTypesAndComesOverTls) {
  const bytes good = signed_form(std::string(5000, 'g'));
  answer cut;
  cut.raw = true;
  cut.body = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + str(good).substr(0, 2500);
  server().expect(get("/repo/file.bin"), cut);
  tls().expect(get("/repo/file.bin"), body(good));
  write_servers(true);
  auto w = wrapper(DldWrapper::kCurlIPv4);

  ASSERT_EQ(w->HttpGet(L"file.bin", k_target, false, 0, false, {}), 0u) << all_lines();
  EXPECT_TRUE(logged("HttpGet: DSA verification has failed for 'file.bin'"));
  EXPECT_TRUE(logged("HttpGet: 'file.bin' DSA verification has failed on non-SSL connections"));
  EXPECT_EQ(content_of(k_target), good);
  EXPECT_EQ(w->statistics.files, 2u);
  EXPECT_EQ(w->statistics.filesOK, 2u);
  EXPECT_EQ(w->statistics.lastError, 0xA001u);
}

TEST_F(HttpGet, ACancelEndsThePauseAndTheCall) {
  write_urls({"http://127.0.0.1:" + std::to_string(update_server::refusing_port()) + "/repo"});
  auto w = wrapper(DldWrapper::kCurlIPv4);
  hub_->cancel();
  EXPECT_EQ(w->HttpGet(L"file.bin", k_target, false, 0, false, {}), 0xA104u);
  EXPECT_EQ(w->statistics.files, 1u);
  EXPECT_TRUE(pauses_.pauses().empty());
}

}  // namespace

namespace {

TEST_F(HttpGet, AnUnpackedFileThatCannotReplaceTheTargetIsTriedThreeTimes) {
  const bytes inner = signed_form(std::string(3000, 'w'));
  bytes packed;
  ASSERT_EQ(plx::mervik::PackBuffer(plx::mervik::kPackerLzma, inner, packed), 0);
  plx::sign::sign_request request;
  request.kinds = {5};
  plx::sign::sign_bytes(packed, request);
  server().expect(get("/repo/pkg.vpx"), body(packed));
  write_servers(false);
  // Held open without delete sharing: the download can write it, a replacement cannot be renamed over it.
  const HANDLE held = CreateFileW(k_target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto w = wrapper(DldWrapper::kCurlIPv4);
  EXPECT_EQ(w->HttpGet(L"pkg.vpx", k_target, false, 0, true, {}), 0xA10Bu) << all_lines();
  CloseHandle(held);
  EXPECT_EQ(pauses_.pauses(), (std::vector<std::uint32_t>{1000, 1000}));
  int failures = 0;
  for (const auto& line : wrapper_lines()) failures += line.rfind("HttpGet: unable to set the file content for 'pkg.vpx'", 0) == 0;
  EXPECT_EQ(failures, 3);
  EXPECT_NE(w->statistics.lastError, 0u);
  // An early end: the class keeps no memory of this call.
  EXPECT_EQ(w->typeMemory[L"vps"].type, DldWrapper::kCurlIPv4);
}

TEST_F(HttpGet, MirrorsThatBypassTheProxyGoDirectAndAskNoPublicResolver) {
  const bytes file = signed_form("from a mirror\n");
  server().expect(get("/mirror/file.bin"), body(file));
  DldWrapper w(hub_.get());
  w.servers.currentClass = L"vps";
  w.mirrors.currentClass = L"vps";
  w.mirrors.AddUrl(L"vps", L"http://mirror.dorad.test:" + std::to_wstring(server().port()) + L"/mirror");
  dns().add_a("mirror.dorad.test", "127.0.0.1");
  w.proxySettings.ProxyType = 2;
  w.proxySettings.ProxyName = "127.0.0.1";
  w.proxySettings.Port = update_server::refusing_port();
  w.proxySettings.BypassProxyForLocalServer = true;
  ASSERT_EQ(w.HttpGet(L"file.bin", k_target, false, 1, false, {}), 0u) << all_lines();
  EXPECT_EQ(content_of(k_target), file);
  EXPECT_TRUE(public_dns().queries().empty());
  EXPECT_GE(dns().count("mirror.dorad.test", 1), 1u);
  EXPECT_TRUE(pauses_.pauses().empty());
  EXPECT_TRUE(w.typeMemory[L"vps"].resolved);
}

}  // namespace
