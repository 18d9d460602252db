// The streamback client against the sample servers on the machine's network: the metadata request as the
// server decodes it, the resolutions of its answers, failures by status, the upload of a range to the
// address a resolution names under the configured host's name, and the server URL's setting.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "services/submission/streamback_client.h"
#include "services/submission/tests/sample_servers.h"
#include "services/submission/tests/spool_folder.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services::submission {
namespace {

using namespace testing;

std::int64_t MachineSeconds() { return (machine_file_time() - 116444736000000000) / 10000000; }

SubmissionIdentity SomeIdentity() {
  SubmissionIdentity identity;
  identity.installationId = "inst-1";
  identity.machineFingerprint.fill(0xA7);
  identity.programVersion = 0x01020304;
  identity.appType = 1;
  return identity;
}

class Streamback : public sample_servers_test {
 protected:
  void SetUp() override {
    sample_servers_test::SetUp();
    use_config();
  }
};

TEST_F(Streamback, TheMetadataRequestCarriesTheIdentityFieldsThatAreSet) {
  sample_->expect(post("/V1/MD"), reply(200, resolution_body(kind_resolution(0))));
  StreambackClient client(2, SomeIdentity());
  const std::int64_t before = MachineSeconds();
  EXPECT_EQ(client.SubmitMetadata(std::string("metadata\0bytes", 14)).kind, StreambackResolutionKind::Done);
  const std::int64_t after = MachineSeconds();
  const auto requests = sample_->requests();
  ASSERT_EQ(requests.size(), 1u);
  SbRequest sent;
  ASSERT_TRUE(sent.ParseFromString(requests[0].body));
  EXPECT_FALSE(sent.has_metadata());
  ASSERT_TRUE(sent.has_identity());
  const Identity& id = sent.identity();
  EXPECT_EQ(id.guid(), "inst-1");
  EXPECT_FALSE(id.has_account_uid()) << "empty texts are not sent";
  EXPECT_FALSE(id.has_product_id()) << "edition 0 is not sent";
  EXPECT_EQ(id.program_version(), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(id.hardware_id(), std::string(32, '\xA7'));
  for (const bool set : {id.has_field_2(), id.has_field_3(), id.has_field_5(), id.has_field_6(), id.has_field_7(),
                         id.has_field_8()}) {
    EXPECT_FALSE(set);
  }
  EXPECT_TRUE(sent.has_field_4());
  EXPECT_EQ(sent.field_4(), 0);
  EXPECT_EQ(sent.client_id(), 2);
  EXPECT_GE(sent.timestamp(), before);
  EXPECT_LE(sent.timestamp(), after);
  EXPECT_EQ(sent.payload(), std::string("metadata\0bytes", 14));
  EXPECT_EQ(sent.app_type(), 1);

  SubmissionIdentity full = SomeIdentity();
  full.accountUid = "acc";
  full.edition = 0x31;
  plx::testing::expect_server_satisfied(*sample_);
  sample_ = std::make_unique<tn::update_server>(tn::test_certificates().good, sample_->port());
  sample_->expect(post("/V1/MD"), reply(200));
  StreambackClient second(2, full);
  second.SubmitMetadata("m");
  SbRequest again;
  ASSERT_TRUE(again.ParseFromString(sample_->requests().at(0).body));
  EXPECT_EQ(again.identity().account_uid(), "acc");
  EXPECT_EQ(again.identity().product_id(), std::string("\x31\0\0\0", 4));
}

TEST_F(Streamback, ResolutionsOfTheAnswers) {
  struct row {
    const char* what;
    std::string body;
    StreambackResolutionKind kind;
    std::int64_t offset, size;
    std::string id;
    std::array<std::uint8_t, 4> address;
    std::optional<int> code;  // a failure: its code and text
    const char* text;
  };
  SbPlainDataResolution upload = kind_resolution(2);
  upload.set_upload_id(std::string("\x0A\xFF", 2));
  upload.set_server_address(std::string("\xC0\x00\x02\x15", 4));
  upload.set_offset(10);
  upload.set_length(20);
  SbPlainDataResolution to_end = upload;
  to_end.clear_length();
  SbPlainDataResolution short_address = upload;
  short_address.set_server_address(std::string("\xC0\x00\x02", 3));
  const std::vector<row> rows = {
      {"done", resolution_body(kind_resolution(0)), StreambackResolutionKind::Done, 0, -1, "", {}, {}, nullptr},
      {"later", resolution_body(kind_resolution(1)), StreambackResolutionKind::Later, 0, -1, "", {}, {}, nullptr},
      {"upload", resolution_body(upload), StreambackResolutionKind::Upload, 10, 20, "0aff", {192, 0, 2, 21}, {},
       nullptr},
      {"upload to the end", resolution_body(to_end), StreambackResolutionKind::Upload, 10, -1, "0aff",
       {192, 0, 2, 21}, {}, nullptr},
      // Field 2 holding field 1 = 3, a value the enumeration does not list.
      {"unknown kind", std::string("\x12\x02\x08\x03", 4), StreambackResolutionKind::None, 0, -1, "", {}, 87,
       "Unknown resolution type"},
      {"three-byte address", resolution_body(short_address), StreambackResolutionKind::None, 0, -1, "", {}, -1,
       "Server field length mismatch. Expecting 4 byte IPv4 address."},
      {"empty body", "", StreambackResolutionKind::None, 0, -1, "", {}, {}, nullptr},
      {"no resolution", SbResponse().SerializeAsString() + "\x1A\x01x", StreambackResolutionKind::None, 0, -1, "",
       {}, {}, nullptr},
  };
  std::vector<tn::answer> answers;
  for (const row& r : rows) answers.push_back(reply(200, r.body));
  sample_->expect_in_turn(post("/V1/MD", static_cast<int>(rows.size())), answers);
  StreambackClient client(2, SomeIdentity());
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      const StreambackResolution got = client.SubmitMetadata("m");
      EXPECT_FALSE(r.code);
      EXPECT_EQ(got.kind, r.kind);
      EXPECT_EQ(got.offset, r.offset);
      EXPECT_EQ(got.size, r.size);
      EXPECT_EQ(got.uploadId, r.id);
      EXPECT_EQ(got.serverAddress, r.address);
    } catch (const exceptions::error& e) {
      ASSERT_TRUE(r.code) << e.what();
      EXPECT_EQ(e.code(), *r.code);
      EXPECT_STREQ(e.what(), r.text);
    }
  }
}

TEST_F(Streamback, AnAnswerOtherThan200FailsWithItsStatus) {
  sample_->expect(post("/V1/MD"), reply(404));
  StreambackClient client(2, SomeIdentity());
  try {
    client.SubmitMetadata("m");
    ADD_FAILURE() << "404 accepted";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 404);
    EXPECT_STREQ(e.what(), "Request failed with status code: 404, reason 'Not Found'");
  }
}

TEST_F(Streamback, TheUploadGoesToTheNamedAddressUnderTheConfiguredName) {
  upload_->expect(post("/V1/PD/0aff"), reply(200));
  StreambackClient client(2, SomeIdentity());
  StreambackResolution resolution;
  resolution.kind = StreambackResolutionKind::Upload;
  resolution.uploadId = "0aff";
  resolution.serverAddress = {192, 0, 2, 21};
  const std::string bytes = "0123456789";
  client.SubmitRaw(resolution, reinterpret_cast<const std::uint8_t*>(bytes.data()) + 3, 4);
  const auto requests = upload_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "3456");
  EXPECT_EQ(requests[0].header("Host"), "sb.dorad.test");
  EXPECT_TRUE(sample_->requests().empty());
}

TEST_F(Streamback, AnAddressHoldingAnotherNamesCertificateReceivesNothing) {
  StreambackClient client(2, SomeIdentity());
  StreambackResolution resolution;
  resolution.kind = StreambackResolutionKind::Upload;
  resolution.uploadId = "01";
  resolution.serverAddress = {192, 0, 2, 22};
  const std::string bytes = "secret sample bytes";
  try {
    client.SubmitRaw(resolution, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ADD_FAILURE() << "the upload went to a server of another name";
  } catch (const exceptions::detail::base& e) {
    SUCCEED() << e.what();
  }
  EXPECT_TRUE(wrong_->requests().empty()) << "no request reached the server";
}

TEST_F(Streamback, TheSettingNamesTheServerAndOnlyHttpsIsSpoken) {
  struct row {
    const wchar_t* setting;
    const char* host;
    std::uint16_t port;
    const char* path;
  };
  const row rows[] = {
      {L"", "sb.dorad.test", 0, ""},
      {L"http://sb.dorad.test:8080/base/x?q=1", "sb.dorad.test", 0, ""},
      {L"https://other.dorad.test:8443/base", "other.dorad.test", 8443, "/base"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.setting, r.setting + wcslen(r.setting)));
    set_text(L"pxcfg://settings/StreamBack/dorad_streamback_002", r.setting);
    StreambackClient client(2, SomeIdentity());
    EXPECT_EQ(client.ServerUrl().scheme, "https");
    EXPECT_EQ(client.ServerUrl().host, r.host);
    EXPECT_EQ(client.ServerUrl().port, r.port);
    EXPECT_EQ(client.ServerUrl().path, r.path);
    EXPECT_EQ(client.ServerUrl().query, "");
  }
  // The configured plain URL is spoken to over HTTPS on the default port.
  set_text(L"pxcfg://settings/StreamBack/dorad_streamback_002", L"http://sb.dorad.test/ignored");
  sample_->expect(post("/V1/MD"), reply(200));
  StreambackClient client(2, SomeIdentity());
  EXPECT_EQ(client.SubmitMetadata("m").kind, StreambackResolutionKind::None);
  try {
    ResolveStreambackUrl(3);
    ADD_FAILURE() << "client 3 has a server";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Streamback client 3 does not have an url defined.");
  }
}

}  // namespace
}  // namespace plx::services::submission
