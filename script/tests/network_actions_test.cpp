#include <gtest/gtest.h>

#include "platform/crypto/crypto_stores.h"
#include "platform/machine/time/time.h"
#include "script/actions/network/network_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"
#include "tools/sign/footer_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

namespace tn = plx::testing::net;
using testing::LoadAction;
using testing::Logged;
using testing::Read;

// A fresh machine with the loopback update server, on a fast machine clock so that pauses take no real time.
class NetworkActions : public plx::testing::network_test {
 protected:
  double scale() const override { return 1000; }
  platform::machine_profile base_profile() const override {
    platform::machine_profile p;
    if (!connected) p.document["network"]["connected"] = false;
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    testing::StartRecording();
    context = std::make_unique<ActionContext>();
    context->mConditionsFactory = std::make_shared<ConditionsFactory>();
    context->mActionsFactory = std::make_shared<ActionsFactory>();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  }
  void TearDown() override {
    context.reset();
    network_test::TearDown();
  }
  std::int32_t Run(const std::string& xml) {
    action = LoadAction(xml, *context);
    return action->Execute(*context);
  }
  static tn::expectation Expect(const char* method, const char* path) {
    tn::expectation e;
    e.method = method;
    e.path = path;
    return e;
  }
  static tn::answer Answer(int status, const std::string& body) {
    tn::answer a;
    a.status = status;
    a.body = body;
    return a;
  }
  bool connected = true;
  std::unique_ptr<ActionContext> context;
  std::shared_ptr<IAction> action;
};

TEST_F(NetworkActions, GetIntoAFileOrOnlyTheHeaders) {
  server().expect(Expect("GET", "/file.bin"), Answer(200, "payload"));
  server().expect(Expect("GET", "/missing.bin"), Answer(404, "nothing here"));
  server().expect(Expect("HEAD", "/head.bin"), Answer(200, ""));
  const std::string base = server().url("");
  EXPECT_EQ(Run("<http order='1'><method>get</method><url>" + base + "/file.bin</url><path>C:\\Data\\file.bin</path></http>"),
            0);
  EXPECT_EQ(Read(L"C:\\Data\\file.bin"), "payload");
  EXPECT_EQ(action->GetDescription(*context),
            L"Downloading file: '" + strings::to_wide_utf8(base) + L"/file.bin' to 'C:\\Data\\file.bin'");
  EXPECT_EQ(Run("<http order='1'><method>GET</method><url>" + base + "/missing.bin</url><path>C:\\Data\\m.bin</path></http>"),
            0xA109);
  EXPECT_TRUE(testing::Exists(L"C:\\Data\\m.bin")) << "the file was created all the same";
  EXPECT_EQ(Read(L"C:\\Data\\m.bin"), "") << "without the server's error page";
  EXPECT_EQ(Run("<http order='1'><method>get</method><url>" + base + "/head.bin</url></http>"), 0);
  EXPECT_EQ(action->GetDescription(*context), L"");
}

TEST_F(NetworkActions, PostSendsTheArgumentsOrTheFile) {
  tn::expectation post = Expect("POST", "/upload");
  post.times = 2;
  server().expect(post, Answer(200, "ok"));
  testing::Write(L"C:\\Data\\report.txt", "file body");
  context->mSymbols.SetSymbol(L"%ID%", L"42", kSymbolText);
  const std::string url = server().url("/upload");
  EXPECT_EQ(Run("<http order='1'><method>Post</method><url>" + url +
                "</url><arguments>id=%ID%</arguments><path>C:\\Data\\report.txt</path></http>"),
            0);
  EXPECT_EQ(action->GetDescription(*context),
            L"Uploading file: '" + strings::to_wide_utf8(url) + L"' from 'C:\\Data\\report.txt'");
  EXPECT_EQ(Run("<http order='1'><method>POST</method><url>" + url + "</url><path>C:\\Data\\report.txt</path></http>"), 0);
  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, "id=42") << "the arguments win over the path";
  EXPECT_EQ(requests[1].body, "file body");
  EXPECT_EQ(Run("<http order='1'><method>post</method><url>" + url + "</url><path>C:\\Data\\none.txt</path></http>"),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(NetworkActions, RetriesAlternateTransportsWithPausesAndTellOfflineFromFailed) {
  const std::string url = "http://127.0.0.1:" + std::to_string(tn::update_server::refusing_port()) + "/x";
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(Run("<http order='1'><method>get</method><url>" + url + "</url><retries>2</retries></http>"), 0xA107);
  EXPECT_GE(GetTickCount64() - start, 6000u) << "two pauses of 3000 ms";
  const std::vector<std::wstring> lines = testing::LinesContaining(L"ActionHttp: get '");
  ASSERT_EQ(lines.size(), 3u);
  // The first and the third attempt report the same transport's code, the second another one.
  EXPECT_EQ(lines[0], lines[2]);
  EXPECT_NE(lines[0], lines[1]);
  for (const char* method : {"", "put"}) {
    testing::StartRecording();
    EXPECT_EQ(Run(std::string("<http order='1'><method>") + method + "</method><url>" + url +
                  "</url><retries>1</retries></http>"),
              2);
    EXPECT_EQ(Logged(L"ActionHttp: '" + strings::to_wide_utf8(method) + L"' method is not supported yet!"), 2);
  }
  EXPECT_THROW(LoadAction("<http order='1'><method>get</method></http>", *context), exceptions::error);
}

class OfflineNetworkActions : public NetworkActions {
 protected:
  OfflineNetworkActions() { connected = false; }
};

TEST_F(OfflineNetworkActions, AFailedTransferOfflineIsNoConnection) {
  const std::string url = "http://127.0.0.1:" + std::to_string(tn::update_server::refusing_port()) + "/x";
  EXPECT_EQ(Run("<http order='1'><method>get</method><url>" + url + "</url></http>"), 0xA106);
}

TEST_F(NetworkActions, HttpDuplicates) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"<path>p</path><arguments>1</arguments>", "<path>P</path><arguments>2</arguments>", true},
      {"<path>p1</path>", "<path>p2</path>", true},
      {"<path>p1</path><arguments>1</arguments>", "<path>p2</path><arguments>2</arguments>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    auto a = LoadAction(std::string("<http order='1'><method>get</method><url>u</url>") + c.a + "</http>", *context);
    auto b = LoadAction(std::string("<http order='1'><method>GET</method><url>U</url>") + c.b + "</http>", *context);
    EXPECT_EQ(a->IsEqual(b, *context), c.equal);
  }
}

// The certificates of the machine store named "Dorad".
std::vector<std::vector<BYTE>> StoreContent() {
  std::vector<std::vector<BYTE>> out;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                                   L"Dorad");
  PCCERT_CONTEXT c = nullptr;
  while ((c = CertEnumCertificatesInStore(store, c)) != nullptr) {
    out.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
  }
  CertCloseStore(store, 0);
  return out;
}

TEST_F(NetworkActions, CertificatesAreInstalledOnlyWhenTheirBytesVerify) {
  const std::vector<BYTE> der = tn::der_of(tn::test_certificates().authority_pem);
  std::vector<std::uint8_t> signed_file(der.begin(), der.end());
  plx::sign::sign_with_footer(signed_file, {"2B", 5, false});
  testing::Write(L"C:\\Data\\ca.cer", std::string(signed_file.begin(), signed_file.end()));
  std::vector<std::uint8_t> tampered = signed_file;
  tampered[20] ^= 1;
  testing::Write(L"C:\\Data\\tampered.cer", std::string(tampered.begin(), tampered.end()));
  testing::Write(L"C:\\Data\\unsigned.cer", std::string(der.begin(), der.end()));
  testing::Write(L"C:\\Data\\large.cer", std::string(16385, 'x'));
  struct Case {
    const char* file;
    std::int32_t result;
  };
  const Case refused[] = {{"tampered.cer", 1}, {"unsigned.cer", 1}, {"large.cer", 223}, {"none.cer", 2}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Run(std::string("<install-certificate order='1'><path>C:\\Data\\") + c.file +
                  "</path><store>Dorad</store></install-certificate>"),
              c.result);
    EXPECT_TRUE(StoreContent().empty());
  }
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Run("<install-certificate order='1'><path>C:\\Data\\ca.cer</path><store>Dorad</store></install-certificate>"),
              0);
    EXPECT_EQ(StoreContent(), (std::vector<std::vector<BYTE>>{der})) << "a second run reuses the stored one";
  }
}

}  // namespace
}  // namespace plx::repository
