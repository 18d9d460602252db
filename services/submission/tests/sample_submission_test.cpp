// The submission run over spool folders on a machine whose sample servers are real HTTPS servers: the age
// rule, corrupt, switched-off and unknown kinds, each resolution, a failing answer that stops the run, the
// upload's address check and links in the folder; and the messages built from a header.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "messages/submission/cultrix_samples.pb.h"
#include "messages/submission/submission.pb.h"
#include "services/submission/sample_submission.h"
#include "services/submission/streamback_client.h"
#include "services/submission/tests/sample_servers.h"
#include "services/submission/tests/spool_folder.h"
#include "services/submission/tests/submit_file_builder.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services::submission {
namespace {

using namespace testing;

struct spool_file {
  std::wstring name;
  std::string content;
  int age_hours = 0;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class SampleSubmission : public sample_servers_test {
 protected:
  void SetUp() override {
    sample_servers_test::SetUp();
    use_config();
    spool_ = make_spool_folder();
    set_text(L"pxcfg://settings/Common/VPSUpdate", L"Auto");
  }
  std::wstring at(const std::wstring& name) const { return spool_ + L"\\" + name; }
  void put(const spool_file& f) {
    const std::wstring path = at(f.name);
    files::set_file_content(path, f.content.data(), f.content.size(), files::content_create_always);
    if (f.age_hours != 0) {
      ASSERT_TRUE(age_file(path, f.age_hours));
    }
  }
  // Fresh servers on the same ports after checking the ones before.
  void renew() {
    for (auto* server : {&sample_, &upload_, &wrong_}) {
      plx::testing::expect_server_satisfied(**server);
      const bool wrong = server == &wrong_;
      *server = std::make_unique<tn::update_server>(
          wrong ? tn::test_certificates().wrong_name : tn::test_certificates().good, (*server)->port());
    }
  }
  void clear_spool() {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((spool_ + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") DeleteFileW(at(name).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }

  std::wstring spool_;
};

TEST_F(SampleSubmission, SpoolFoldersAndWhatTheRunLeaves) {
  const std::string good1 = build({{"STYP", le32(1)}});
  SbPlainDataResolution upload = kind_resolution(2);
  upload.set_upload_id(std::string("\x0A\xFF", 2));
  upload.set_server_address(std::string("\xC0\x00\x02\x15", 4));
  upload.set_offset(4);
  upload.set_length(6);
  SbPlainDataResolution upload_to_end = upload;
  upload_to_end.clear_length();
  const std::string with_data = sample_file(0, "SAMPLE-BYTES");

  struct row {
    const char* what;
    std::wstring vps_update;
    std::vector<spool_file> files;
    std::vector<tn::answer> metadata_answers;  // in turn
    const char* upload_path;                   // the upload expected at 192.0.2.21, or null
    std::string uploaded;
    std::int32_t result;
    std::vector<std::wstring> kept;
    std::vector<std::wstring> gone;
    std::vector<std::string> lines;  // "smpl_subm" lines that must be there
  };
  const std::vector<row> rows = {
      {"VPS update not Auto", L"auto", {{L"a.sub", good1}}, {}, nullptr, "", 0, {L"a.sub"}, {},
       {"VPS auto update is not set. No submitting."}},
      {"only old files", L"Auto", {{L"a.sub", good1, 49}, {L"b.sub", "junk", 50}}, {}, nullptr, "", 0, {},
       {L"a.sub", L"b.sub"}, {"Nothing to be sent."}},
      {"corrupt before good", L"Auto", {{L"a.sub", "junk"}, {L"b.sub", good1}},
       {reply(200, resolution_body(kind_resolution(0)))}, nullptr, "", 0, {L"a.sub"}, {L"b.sub"},
       {"parsing " + platform::to_utf8(at(L"a.sub")) + " failed", "delete sample"}},
      {"events switched off", L"Auto", {{L"a.sub", build({{"STYP", le32(3)}})}}, {}, nullptr, "", 0, {L"a.sub"}, {},
       {"Tolbin submit sample enabled : false"}},
      {"unknown submit type", L"Auto", {{L"a.sub", build({{"STYP", le32(9)}})}}, {}, nullptr, "", 0, {L"a.sub"}, {},
       {}},
      {"later", L"Auto", {{L"a.sub", good1}}, {reply(200, resolution_body(kind_resolution(1)))}, nullptr, "", 0, {L"a.sub"}, {},
       {"left for later"}},
      {"no resolution", L"Auto", {{L"a.sub", good1}}, {reply(200)}, nullptr, "", 0, {L"a.sub"}, {},
       {"received unknown resolution type"}},
      {"no extension", L"Auto", {{L"noext", good1}}, {reply(200, resolution_body(kind_resolution(0)))}, nullptr, "", 0, {},
       {L"noext"}, {"delete sample"}},
      {"upload of a range", L"Auto", {{L"a.sub", with_data}}, {reply(200, resolution_body(upload))}, "/V1/PD/0aff",
       with_data.substr(4, 6), 0, {}, {L"a.sub"}, {"submitRaw done"}},
      {"upload to the end", L"Auto", {{L"a.sub", with_data}}, {reply(200, resolution_body(upload_to_end))},
       "/V1/PD/0aff", with_data.substr(4), 0, {}, {L"a.sub"}, {"submitRaw done"}},
      {"404 stops the run", L"Auto", {{L"a.sub", good1}, {L"b.sub", good1}}, {reply(404)}, nullptr, "", 404,
       {L"a.sub", L"b.sub"}, {}, {"submit failed with: Request failed with status code: 404, reason 'Not Found', code: 404"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    renew();
    clear_spool();
    log::testing::calls().clear();
    set_text(L"pxcfg://settings/Common/VPSUpdate", r.vps_update);
    for (const spool_file& f : r.files) put(f);
    if (!r.metadata_answers.empty()) {
      sample_->expect_in_turn(post("/V1/MD", static_cast<int>(r.metadata_answers.size())), r.metadata_answers);
    }
    if (r.upload_path) upload_->expect(post(r.upload_path), reply(200));
    EXPECT_EQ(SubmitSamples(nullptr), r.result);
    for (const std::wstring& name : r.kept) EXPECT_TRUE(Exists(at(name))) << "kept";
    for (const std::wstring& name : r.gone) EXPECT_FALSE(Exists(at(name))) << "gone";
    for (const std::string& line : r.lines) EXPECT_GE(logged("smpl_subm", -1, line), 1u) << line;
    if (r.upload_path) {
      const auto uploads = upload_->requests();
      ASSERT_EQ(uploads.size(), 1u);
      EXPECT_EQ(uploads[0].body, r.uploaded);
    }
  }
}

TEST_F(SampleSubmission, AnUploadAddressWithAnotherNamesCertificateGetsNothingAndTheFileStays) {
  SbPlainDataResolution wrong_name = kind_resolution(2);
  wrong_name.set_upload_id("\x01");
  wrong_name.set_server_address(std::string("\xC0\x00\x02\x16", 4));
  put({L"a.sub", sample_file(0, "SECRET")});
  sample_->expect(post("/V1/MD"), reply(200, resolution_body(wrong_name)));
  EXPECT_EQ(SubmitSamples(nullptr), 12045) << "the name check's failure stops the run";
  EXPECT_TRUE(Exists(at(L"a.sub")));
  EXPECT_TRUE(wrong_->requests().empty());
  EXPECT_EQ(logged("smpl_subm", log::level::error, "submit failed with"), 1u);
  EXPECT_EQ(logged("smpl_subm", log::level::error, "code: 12045"), 1u);
}

TEST_F(SampleSubmission, AnUploadNeverFollowsALinkPlantedAfterTheListing) {
  CreateDirectoryW(L"C:\\Outside", nullptr);
  const std::string secret = sample_file(0, "SECRET-OF-ANOTHER-FILE");
  files::set_file_content(L"C:\\Outside\\secret.sub", secret.data(), secret.size(), files::content_create_always);
  ASSERT_TRUE(CreateSymbolicLinkW(at(L"late.sub").c_str(), L"C:\\Outside\\secret.sub", 0));
  SbPlainDataResolution upload = kind_resolution(2);
  upload.set_upload_id("\x01");
  upload.set_server_address(std::string("\xC0\x00\x02\x15", 4));
  sample_->expect(post("/V1/MD"), reply(200, resolution_body(upload)));
  StreambackClient client(2, SubmissionIdentity{});
  SubmitFileHeader header;
  header.parsed = true;
  header.submitType = 1;
  EXPECT_EQ(SubmitToStreamback(at(L"late.sub"), header, client), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(upload_->requests().empty()) << "no byte of the link's target left";
  EXPECT_TRUE(Exists(L"C:\\Outside\\secret.sub"));
}

TEST_F(SampleSubmission, ALinkInTheSpoolFolderIsNeverReadNorUploaded) {
  CreateDirectoryW(L"C:\\Outside", nullptr);
  const std::string target = build({{"STYP", le32(1)}});
  files::set_file_content(L"C:\\Outside\\secret.sub", target.data(), target.size(), files::content_create_always);
  ASSERT_TRUE(CreateSymbolicLinkW(at(L"link.sub").c_str(), L"C:\\Outside\\secret.sub", 0));
  put({L"plain.sub", target});
  sample_->expect(post("/V1/MD"), reply(200, resolution_body(kind_resolution(0))));  // the regular file only
  EXPECT_EQ(SubmitSamples(nullptr), 0);
  EXPECT_FALSE(Exists(at(L"plain.sub")));
  EXPECT_TRUE(Exists(at(L"link.sub"))) << "a fresh link waits for the age rule";
  EXPECT_TRUE(Exists(L"C:\\Outside\\secret.sub"));
  EXPECT_EQ(logged("smpl_subm", -1, "is a link and is not read"), 1u);
  EXPECT_EQ(logged("smpl_subm", -1, "parsing"), 0u) << "the link was not parsed";
}

TEST(SubmissionMessages, TheMetadataAndTheReportOfAHeader) {
  SubmitFileHeader h;
  h.fileSize = 300;
  h.hash.fill(0x11);
  h.submitType = 4;
  h.vps = 0x01020304;
  h.vpsPresent = true;
  h.viru = L"W32/Abc;Trojan.X;A1b2";
  h.dataOffset = 90;
  h.meta = std::string("m\0e", 3);
  h.name = L"n\u00E9.exe";
  h.shld = L"\u00E9";
  h.addr = L"a\u00E9";
  h.size = 7;
  h.trgr = 5;
  const CultrixSamples::SbCultrixSampleMetadata m = BuildSampleMetadata(h);
  EXPECT_EQ(m.file_size(), 300);
  EXPECT_EQ(m.hash(), std::string(32, '\x11'));
  EXPECT_EQ(m.submit_type(), CultrixSamples::SUBMIT_TYPE_5) << "4 goes as 5";
  EXPECT_EQ(m.vps_version(), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(m.detection_name(), "W32/Abc;Trojan.X;A1b2");
  EXPECT_EQ(m.data_offset(), 90);
  EXPECT_EQ(m.meta_entry(), std::string("m\0e", 3));
  EXPECT_FALSE(m.has_field_7());
  const std::pair<std::uint32_t, int> types[] = {{0, 0}, {1, 2}, {2, 1}, {5, 4}, {6, 6}};
  for (const auto& [type, wire] : types) {
    h.submitType = type;
    EXPECT_EQ(BuildSampleMetadata(h).submit_type(), wire) << type;
  }
  h.submitType = 3;
  EXPECT_FALSE(BuildSampleMetadata(h).has_submit_type());

  const mervik::submission::proto::Submission s = BuildSubmission(h);
  EXPECT_EQ(s.file_name(), "n\xC3\xA9.exe") << "UTF-8";
  EXPECT_EQ(s.shield(), "\xE9") << "code page 1252";
  EXPECT_EQ(s.address(), "a\xE9");
  EXPECT_EQ(s.size(), 7u);
  EXPECT_EQ(s.trigger(), 5u);
  EXPECT_EQ(s.vps_version(), 0x01020304u);
  EXPECT_FALSE(s.has_source_url());
  ASSERT_EQ(s.detection_names_size(), 2) << "the last piece, A without [ or :, goes";
  EXPECT_EQ(s.detection_names(0), "W32/Abc");
  EXPECT_EQ(s.detection_names(1), "Trojan.X");
  const std::pair<std::wstring, std::vector<std::string>> viru[] = {
      {L"Abc", {"Abc"}},
      {L"A1", {"A1"}},
      {L"X;;A[1]", {"X", "A[1]"}},
      {L"X;A:1;", {"X", "A:1"}},
      {L"X;X;Ab", {"X", "X"}},
  };
  for (const auto& [text, pieces] : viru) {
    h.viru = text;
    const auto got = BuildSubmission(h).detection_names();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), pieces);
  }
}

}  // namespace
}  // namespace plx::services::submission
