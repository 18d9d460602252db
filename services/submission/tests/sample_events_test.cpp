// Samples of submit type 3 sent as events: the run's real event manager with a recording consumer receives
// (1, 3, 1) carrying the Submission report, and the file goes only once the manager took it; without a run
// manager the file stays.
#include <gtest/gtest.h>

#include <string>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "messages/submission/submission.pb.h"
#include "platform/windows.h"
#include "services/submission/sample_submission.h"
#include "services/submission/tests/spool_folder.h"
#include "services/submission/tests/submit_file_builder.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/events/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services::submission {
namespace {

using namespace testing;

class SampleEvents : public event_manager::testing::ModuleTest {
 protected:
  static void SetUpTestSuite() {
    const std::string config = "[Mervik.Submits]\r\nSendTolbin=1\r\nSendStreamback=0\r\n";
    ModuleTest::SetUpTestSuite();
    files::set_file_content(L"C:\\Defs\\config.def", config.data(), config.size(), files::content_create_always);
  }
  void SetUp() override {
    log::testing::calls().clear();
    const std::wstring spool = make_spool_folder();
    path_ = spool + L"\\event.sub";
    const std::string file = build({{"STYP", le32(3)},
                                    {"HASH", hash_bytes()},
                                    {"NAME", utf16(L"n\u00E9.exe")},
                                    {"SHLD", utf16(L"\u00E9")},
                                    {"ADDR", utf16(L"a\u00E9")},
                                    {"VIRU", utf16(L"W\u00E9;Trojan.X;A1b2")}});
    files::set_file_content(path_, file.data(), file.size(), files::content_create_always);
  }
  void TearDown() override { DeleteFileW(path_.c_str()); }

  std::wstring path_;
};

std::size_t Logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : log::testing::calls_snapshot()) {
    const std::string line = c.text.empty() ? platform::to_utf8(c.wide) : c.text;
    n += c.site.rfind("smpl_subm|", 0) == 0 && line.find(text) != std::string::npos;
  }
  return n;
}

TEST_F(SampleEvents, TheRunsManagerReceivesTheReportAndThenTheFileGoes) {
  const auto manager = Module()->CreateEventManager();
  const auto consumer = std::make_shared<event_manager::testing::RecordingConsumer>();
  manager->AddConsumer(consumer);
  EXPECT_EQ(SubmitSamples(manager), 0);
  const auto events = consumer->Drain(*manager);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->GetType(), (event_manager::EventType{1, 3, 1}));
  EXPECT_EQ(events[0]->GetDataType(), 1);
  EXPECT_EQ(events[0]->GetDataVersion(), 1);
  mervik::submission::proto::Submission report;
  const auto& data = events[0]->GetData();
  ASSERT_TRUE(report.ParseFromArray(data.data(), static_cast<int>(data.size())));
  EXPECT_EQ(report.file_name(), "n\xC3\xA9.exe") << "UTF-8";
  EXPECT_EQ(report.shield(), "\xE9") << "the machine's ANSI code page, 1252";
  EXPECT_EQ(report.address(), "a\xE9");
  ASSERT_EQ(report.detection_names_size(), 2);
  EXPECT_EQ(report.detection_names(0), "W\xE9");
  EXPECT_EQ(report.hash(), hash_bytes());
  EXPECT_EQ(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES) << "deleted once taken";
  EXPECT_EQ(Logged("sent to tolbin."), 1u);
}

TEST_F(SampleEvents, WithoutARunManagerTheFileStaysAndTheLineSaysWhy) {
  EXPECT_EQ(SubmitSamples(nullptr), 0);
  EXPECT_NE(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Logged("this run has no event manager to take it"), 1u);
  EXPECT_EQ(Logged("Tolbin submit sample enabled : true"), 1u);
}

}  // namespace
}  // namespace plx::services::submission
