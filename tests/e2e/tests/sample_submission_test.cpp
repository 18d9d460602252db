// The definitions update of the installed product submits the samples the antivirus service spooled: the
// real programs against HTTPS sample servers on the machine's network; the sample server decides each
// sample's fate (done, later, upload of a range) and the spool folder keeps only what waits for later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "messages/submission/cultrix_samples.pb.h"
#include "messages/submission/sample_lab.pb.h"
#include "platform/windows.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/network/update_server.h"
#include "tests/support/network_fixture.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;
namespace tn = plx::testing::net;

constexpr const char* kSampleAddress = "192.0.2.20";
constexpr const char* kUploadAddress = "192.0.2.21";
constexpr wchar_t kSpool[] = L"C:\\ProgramData\\Dorad Software\\Dorad\\spool\\suspic";

std::string Le32(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// A submit file of type 1 whose hash bytes are all `mark`, then a data section.
std::string SubmitFile(char mark) {
  std::string file("\xFF\xA5\x70\x00", 4);
  file += "STYP" + Le32(4) + Le32(1);
  file += "HASH" + Le32(32) + std::string(32, mark);
  return file + "DATA" + "sample-" + mark;
}

tn::answer Resolution(int kind) {
  SbResponse response;
  auto* r = response.mutable_plain_data_resolution();
  r->set_resolution(static_cast<SbPlainDataResolution::Resolution>(kind));
  if (kind == 2) {
    r->set_upload_id("\x0A\xFF");
    r->set_server_address(std::string("\xC0\x00\x02\x15", 4));
    r->set_offset(4);
    r->set_length(8);
  }
  tn::answer a;
  a.body = response.SerializeAsString();
  return a;
}

tn::expectation Post(const std::string& path, int times) {
  tn::expectation e;
  e.method = "POST";
  e.path = path;
  e.required = {{"Content-Type", "application/octet-stream"}, {"Host", "sb.dorad.test"}};
  e.times = times;
  return e;
}

class SampleSubmission : public Road {
 protected:
  void ShapeProfile(platform::machine_profile& profile) const override {
    Json::Value& endpoints = profile.document["network"]["endpoints"];
    endpoints[kSampleAddress] = "127.0.0.1:" + std::to_string(sample_->port());
    endpoints[kUploadAddress] = "127.0.0.1:" + std::to_string(upload_->port());
    // The authority of this process's servers, beside the road's own.
    profile.document["network"]["trusted_roots"].append("roots/sample-ca.pem");
  }
  void MachineMade() override {
    tn::install_authority(machine().root(), "roots/sample-ca.pem", tn::test_certificates().authority_pem);
    const fs::path hosts = machine().host_c("Windows/System32/drivers/etc/hosts");
    fs::create_directories(hosts.parent_path());
    std::ofstream(hosts, std::ios::binary | std::ios::app) << "\r\n" << kSampleAddress << " sb.dorad.test\r\n";
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(*sample_);
    plx::testing::expect_server_satisfied(*upload_);
    Road::TearDown();
  }
  // The files, stamped a day ahead of the machine's clock: its time scale cannot age them past the 48 hours
  // of the age rule before the run reads the folder.
  void Spool(const std::map<std::wstring, std::string>& files) {
    for (const std::wstring& part : {std::wstring(L"C:\\ProgramData\\Dorad Software\\Dorad\\spool"), std::wstring(kSpool)}) {
      CreateDirectoryW(part.c_str(), nullptr);
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto units = static_cast<std::int64_t>(static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) +
                       std::int64_t(24) * 3600 * 10000000;
    const FILETIME ahead{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    for (const auto& [name, content] : files) {
      const std::wstring path = std::wstring(kSpool) + L"\\" + name;
      files::set_file_content(path, content.data(), content.size(), files::content_create_always);
      HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ahead));
      CloseHandle(h);
    }
  }
  static bool Exists(const std::wstring& name) {
    return GetFileAttributesW((std::wstring(kSpool) + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::unique_ptr<tn::update_server> sample_ = std::make_unique<tn::update_server>(tn::test_certificates().good);
  std::unique_ptr<tn::update_server> upload_ = std::make_unique<tn::update_server>(tn::test_certificates().good);
};

TEST_F(SampleSubmission, TheDefinitionsUpdateSendsTheSpooledSamplesAndKeepsWhatWaits) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  const std::map<std::wstring, std::string> files = {
      {L"a.sub", SubmitFile('a')}, {L"b.sub", SubmitFile('b')}, {L"c.sub", SubmitFile('c')}};
  ASSERT_NO_FATAL_FAILURE(Spool(files));
  // Answered in the order the requests come: done, later, upload.
  sample_->expect_in_turn(Post("/V1/MD", 3), {Resolution(0), Resolution(1), Resolution(2)});
  upload_->expect(Post("/V1/PD/0aff", 1), tn::answer{});
  const DWORD code = Run(L"/instop:update_vps", true);
  EXPECT_NE(code, 0xFFFFFFFFu) << EngineLog();

  const auto requests = sample_->requests();
  ASSERT_EQ(requests.size(), 3u) << EngineLog();
  // Which file each answer was for, by the hash its metadata carried.
  std::vector<std::wstring> order;
  for (const auto& r : requests) {
    SbRequest sent;
    CultrixSamples::SbCultrixSampleMetadata metadata;
    ASSERT_TRUE(sent.ParseFromString(r.body));
    ASSERT_TRUE(metadata.ParseFromString(sent.payload()));
    EXPECT_EQ(sent.client_id(), 2);
    order.push_back(std::wstring(1, static_cast<wchar_t>(metadata.hash().at(0))) + L".sub");
  }
  EXPECT_FALSE(Exists(order[0])) << "done";
  EXPECT_TRUE(Exists(order[1])) << "later";
  EXPECT_FALSE(Exists(order[2])) << "uploaded";
  const auto uploads = upload_->requests();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].body, files.at(order[2]).substr(4, 8));
}

}  // namespace
}  // namespace plx::e2e
