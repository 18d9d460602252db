// The submission run killed right before each of its changes (the sweep over its deletes), then run again:
// every sample is either still in the spool folder or gone after its upload reached the server, and the
// second run uploads each remaining sample once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "services/submission/tests/sample_servers.h"
#include "services/submission/tests/spool_folder.h"
#include "services/submission/tests/submit_file_builder.h"
#include "tests/support/host_peer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services::submission {
namespace {

using namespace testing;
namespace pt = plx::testing;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class SubmissionKill : public sample_servers_test {
 protected:
  void SetUp() override {
    sample_servers_test::SetUp();
    use_config();
    spool_ = make_spool_folder();
  }
  // The three samples, each with content of its own; and one past the age limit.
  void fill() {
    for (const auto& [name, content] : samples()) {
      files::set_file_content(spool_ + L"\\" + name, content.data(), content.size(), files::content_create_always);
    }
    const std::wstring old = spool_ + L"\\old.sub";
    files::set_file_content(old, "x", 1, files::content_create_always);
    ASSERT_TRUE(age_file(old, 49));
  }
  static std::map<std::wstring, std::string> samples() {
    return {{L"a.sub", sample_file(0, "AAAA")}, {L"b.sub", sample_file(1, "BBBB")}, {L"c.sub", sample_file(2, "CC")}};
  }
  // Every metadata request is answered with an upload of the whole file.
  void expect_uploads() {
    SbPlainDataResolution upload = kind_resolution(2);
    upload.set_upload_id("\x01");
    upload.set_server_address(std::string("\xC0\x00\x02\x15", 4));
    sample_->expect(post("/V1/MD", -1), reply(200, resolution_body(upload)));
    upload_->expect(post("/V1/PD/01", -1), reply(200));
  }
  int run(const std::vector<std::string>& env = {}) {
    return pt::wait_host_peer(pt::start_host_peer("submission_peer", {}, env));
  }
  // How often each sample's bytes were uploaded, from the `from`-th upload on.
  std::map<std::wstring, int> uploads(std::size_t from) const {
    std::map<std::wstring, int> count;
    const auto requests = upload_->requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
      for (const auto& [name, content] : samples()) count[name] += requests[i].body == content;
    }
    return count;
  }

  std::wstring spool_;
};

TEST_F(SubmissionKill, EverySampleIsKeptOrGoneAfterItsUploadAndTheNextRunSendsTheRestOnce) {
  expect_uploads();
  fill();
  const std::string log = (machine().root() / "changes.log").string();
  ASSERT_EQ(run({"DORAD_CHANGE_LOG=" + log}), 0);
  std::size_t changes = 0;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) ++changes;
  }
  ASSERT_GE(changes, 4u) << "the old file and the three uploaded ones";
  for (const auto& [name, count] : uploads(0)) EXPECT_EQ(count, 1) << "whole run";

  for (std::size_t k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    fill();
    const std::size_t before = upload_->requests().size();
    const int killed = run({"DORAD_CRASH_AT=" + std::to_string(k)});
    ASSERT_TRUE(WIFSIGNALED(killed)) << killed;
    const std::map<std::wstring, int> first = uploads(before);
    std::map<std::wstring, bool> kept;
    for (const auto& [name, content] : samples()) {
      kept[name] = Exists(spool_ + L"\\" + name);
      if (!kept[name]) {
        EXPECT_EQ(first.at(name), 1) << "gone only after its upload";
      }
    }
    const std::size_t middle = upload_->requests().size();
    ASSERT_EQ(run(), 0);
    const std::map<std::wstring, int> second = uploads(middle);
    for (const auto& [name, content] : samples()) {
      EXPECT_FALSE(Exists(spool_ + L"\\" + name));
      EXPECT_EQ(second.at(name), kept[name] ? 1 : 0) << "the next run sends what stayed, once";
    }
    EXPECT_FALSE(Exists(spool_ + L"\\old.sub"));
  }
}

}  // namespace
}  // namespace plx::services::submission
