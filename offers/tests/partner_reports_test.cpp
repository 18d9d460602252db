// The partner conversion reports against a partner endpoint on 127.0.0.1 (the strict test server over
// HTTPS): the requests as they arrive, the URL rules, the survival schedule with its settings, the retries
// and the bounds of the install report's wait and of the module's destruction.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/settings_module.h"
#include "net/http/client/http_client.h"
#include "net/http/settings/http_settings.h"
#include "offers/tracking/iron_source_module.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/store_paths/settings_ini_name.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::tracking {
namespace {

namespace tn = plx::testing::net;

std::size_t Logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.text.find(text) != std::string::npos || platform::to_utf8(call.wide).find(text) != std::string::npos) ++n;
  }
  return n;
}

// Waits (up to a minute of real time) until `text` was logged `times` times; the count then.
std::size_t WaitLogged(const std::string& text, std::size_t times = 1) {
  for (int i = 0; i < 1200 && Logged(text) < times; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return Logged(text);
}

std::int64_t MachineNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - 116444736000000000) / 10000000;
}

class PartnerReports : public plx::testing::network_test {
 protected:
  // A machine minute is 0.6 s of real time: the retry pauses and the schedule's minute end in a moment.
  double scale() const override { return 100; }
  void SetUp() override {
    network_test::SetUp();
    // The connection set-up crosses a real socket, which the fast machine clock does not make faster.
    http_before_ = net::HttpClient::Instance().GetSettings();
    auto http = std::make_shared<net::HttpSettings>(http_before_ ? *http_before_ : net::HttpSettings());
    http->connectTimeout = std::chrono::minutes(10);
    net::HttpClient::Instance().SetSettings(http);
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
    partner_ = std::make_unique<tn::update_server>(tn::test_certificates().good);
  }
  void TearDown() override {
    module_.reset();
    settings_.reset();
    if (partner_) plx::testing::expect_server_satisfied(*partner_);
    net::HttpClient::Instance().SetSettings(http_before_);
    network_test::TearDown();
  }
  tn::update_server& partner() { return *partner_; }
  std::string Base(const std::string& path = "/partner") const { return partner_->url(path); }

  // config.def's [Tracking] and the settings store's install time and last report, then the module over
  // them. The "settings" location is the brand's settings file of the data folder (rider5.ini here).
  detail::IronSourceModule& Make(const std::string& tracking, const std::string& settings = {}) {
    const std::string def = "[Tracking]\r\n" + tracking;
    files::set_file_content(L"C:\\Defs\\config.def", def.data(), def.size(), files::content_create_always);
    const std::wstring ini_path = L"C:\\Data\\" + GetSettingsIniName();
    files::set_file_content(ini_path.c_str(), settings.data(), settings.size(), files::content_create_always);
    module_.reset();
    settings_.reset();
    settings::Config config;
    config.dataFolder = L"C:\\Data";
    config.definitionsFolder = L"C:\\Defs";
    config.mode = settings::Local | settings::Server | settings::DoradIntegration;
    config.rpcMarshalingIntoService = false;
    settings_ = std::make_unique<settings::SettingsModule>(config);
    module_ = std::make_unique<detail::IronSourceModule>(settings_.get());
    return *module_;
  }
  static std::string SettingsWith(std::int64_t install_time, std::int64_t last_report = 0) {
    return "[Common]\r\nInstallTime=" + std::to_string(install_time) + "\r\n[Tracking]\r\nirsLastReport=" +
           std::to_string(last_report) + "\r\n";
  }
  std::int64_t LastReport() {
    std::int64_t value = 0;
    settings_->GetPropertyOrDefaultInt64(settings::PropertyPath(L"pxcfg://settings/Tracking/irsLastReport"), &value);
    return value;
  }
  // The report task writes after its second answer: up to a minute of real time.
  void WaitForLastReport(std::int64_t expected) {
    for (int i = 0; i < 1200 && LastReport() != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One POST of `target` answered 200 only `stall_ms` real milliseconds after it came.
  void ExpectLate(const std::string& target, int stall_ms) {
    tn::expectation e;
    e.method = "POST";
    e.path = target;
    tn::answer late;
    late.stall_head_ms = stall_ms;
    partner().expect(e, late);
  }
  void Expect(const std::string& target, int times = 1, int status = 200) {
    tn::expectation e;
    e.method = "POST";
    e.path = target;
    e.times = times;
    tn::answer a;
    a.status = status;
    partner().expect(e, a);
  }

  std::unique_ptr<settings::SettingsModule> settings_;
  std::unique_ptr<detail::IronSourceModule> module_;

 private:
  std::unique_ptr<tn::update_server> partner_;
  std::shared_ptr<const net::HttpSettings> http_before_;
};

// The install report waits at most 60 machine seconds for its answer, counted by the transport from the send:
// 6 s of real time here, which the transport's real floor makes 10 s.
class PartnerInstallReports : public PartnerReports {
 protected:
  double scale() const override { return 10; }
};

TEST_F(PartnerInstallReports, InstallAndUninstallArriveAsOnePostEachWithTheirQuery) {
  struct Row {
    const char* name;
    std::string base;
    std::string psh;
    bool uninstall;
    std::string target;
  };
  const Row rows[] = {
      {"install", "/partner", "abc", false, "/partner/?psh=abc&conv_type=install"},
      {"trailing slash", "/partner/", "abc", true, "/partner/?psh=abc&conv_type=uninstall"},
      {"encoded", "/partner", "x&conv_type=uninstall", false,
       "/partner/?psh=x%26conv_type%3Duninstall&conv_type=install"},
      {"empty psh", "/partner", "", false, "/partner/?psh=&conv_type=install"},
  };
  std::size_t seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Expect(row.target);
    detail::IronSourceModule& module = Make("irsBaseUrl=" + Base(row.base) + "\r\n");
    module.SetPsh(row.psh);
    if (row.uninstall) {
      module.SendUninstallEvent();
    } else {
      module.SendInstallEvent();
    }
    ASSERT_EQ(partner().requests().size(), ++seen);
    const tn::http_request request = partner().requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, row.target);
    EXPECT_TRUE(request.body.empty());
  }
  EXPECT_EQ(Logged("failed"), 0u);
}

TEST_F(PartnerInstallReports, AnEmptyBaseUrlMakesNoRequestAndWarns) {
  detail::IronSourceModule& module = Make("irsBaseUrl=\r\n");
  module.SetPsh("abc");
  module.SendInstallEvent();
  EXPECT_EQ(Logged("Sending install event failed - "), 1u);
  EXPECT_TRUE(partner().requests().empty());
}

TEST_F(PartnerReports, TheAsynchronousUninstallReportIsSentByTheModulesTask) {
  Expect("/partner/?psh=abc&conv_type=uninstall");
  detail::IronSourceModule& module = Make("irsBaseUrl=" + Base() + "\r\n");
  module.SetPsh("abc");
  module.SendUninstallEventAsync();
  EXPECT_TRUE(partner().wait_for_requests(1));
}

TEST_F(PartnerInstallReports, AStatusOutsideTwoHundredsIsAFailure) {
  struct Row {
    int status;
    bool failure;
  };
  for (const Row row : {Row{300, true}, Row{299, false}, Row{503, true}}) {
    SCOPED_TRACE(row.status);
    log::testing::calls().clear();
    const std::string psh = "s" + std::to_string(row.status);
    Expect("/partner/?psh=" + psh + "&conv_type=install", 1, row.status);
    detail::IronSourceModule& module = Make("irsBaseUrl=" + Base() + "\r\n");
    module.SetPsh(psh);
    module.SendInstallEvent();
    EXPECT_EQ(Logged("Sending install event failed with HTTP status - " + std::to_string(row.status)),
              row.failure ? 1u : 0u);
    EXPECT_EQ(Logged("Sending event (attempt: 2)"), 0u) << "one attempt only";
  }
}

TEST_F(PartnerReports, TheFirstDayIsReportedTwiceAndRecordedAndTheThirtiethScheduledTwentyDaysOut) {
  Expect("/partner/?psh=abc&conv_type=survived1d", 2);
  const std::int64_t install = MachineNow() - 10 * 86400;
  detail::IronSourceModule& module = Make("irsBaseUrl=" + Base() + "\r\n", SettingsWith(install));
  module.SetPsh("abc");
  module.StartSurvivedReportAsync();
  ASSERT_TRUE(partner().wait_for_requests(2, 60000));
  ASSERT_EQ(WaitLogged("Tracking report scheduled(30) in :"), 1u);
  const std::int64_t logged_by = MachineNow();
  WaitForLastReport(install + 86400);
  EXPECT_EQ(LastReport(), install + 86400);
  EXPECT_EQ(Logged("Tracking report scheduled(1) in :-"), 1u);
  // The 30-day report is due in 20 days less the machine time between the install time and the pass's now.
  const std::string prefix = "Tracking report scheduled(30) in :";
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.text.rfind(prefix, 0) != 0) continue;
    const std::int64_t in = std::stoll(call.text.substr(prefix.size()));
    EXPECT_LE(in, 20 * 86400);
    EXPECT_GE(in, install + 30 * 86400 - logged_by);
  }
  module_.reset();  // drops the 30-day report without waiting for it
  EXPECT_EQ(partner().requests().size(), 2u);
}

TEST_F(PartnerReports, AReportDueInAMinuteArrivesThen) {
  Expect("/partner/?psh=abc&conv_type=survived30d", 2);
  const std::int64_t install = MachineNow() - 30 * 86400 + 60;
  detail::IronSourceModule& module =
      Make("irsBaseUrl=" + Base() + "\r\nirsReport=30\r\n", SettingsWith(install));
  module.SetPsh("abc");
  module.StartSurvivedReportAsync();
  ASSERT_TRUE(partner().wait_for_requests(2, 60000));
  EXPECT_GE(MachineNow(), install + 30 * 86400);
}

TEST_F(PartnerReports, NothingIsScheduledForBadItemsAReportedDueTimeOrAnUnknownInstallTime) {
  struct Row {
    const char* name;
    std::string report;
    bool install_time;
    std::int64_t last;  // relative to the 1-day due time
    std::string logged;  // the pass's last line of its own
  };
  const Row rows[] = {
      {"empty item", "1;;30", true, -1, "Report:'1;;30'"},
      {"no digits", "1;x", true, -1, "Report:'1;x'"},
      {"already reported", "1", true, 0, "Tracking report(1) already reported at :"},
      {"no install time", "1;30", false, -1, "No install time is recorded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log::testing::calls().clear();
    const std::int64_t install = MachineNow() - 10 * 86400;
    detail::IronSourceModule& module =
        Make("irsBaseUrl=" + Base() + "\r\nirsReport=" + row.report + "\r\n",
             row.install_time ? SettingsWith(install, install + 86400 + row.last) : std::string());
    module.SetPsh("abc");
    module.StartSurvivedReportAsync();
    // The pass has run up to that line before the module goes: the rest of it has no cancellation point
    // before it would schedule, and the destruction waits for a running pass.
    EXPECT_EQ(WaitLogged(row.logged), 1u);
    module_.reset();
    EXPECT_EQ(Logged("Tracking report scheduled"), 0u);
  }
  EXPECT_TRUE(partner().requests().empty());
}

TEST_F(PartnerReports, ASurvivalReportIsRetriedUntilItsAnswerComes) {
  Expect("/partner/?psh=abc&conv_type=survived1d", 2, 503);
  Expect("/partner/?psh=abc&conv_type=survived1d", 2, 200);
  const std::int64_t install = MachineNow() - 2 * 86400;
  detail::IronSourceModule& module = Make("irsBaseUrl=" + Base() + "\r\nirsReport=1\r\n", SettingsWith(install));
  module.SetPsh("abc");
  module.StartSurvivedReportAsync();
  ASSERT_TRUE(partner().wait_for_requests(4, 120000));
  WaitForLastReport(install + 86400);
  EXPECT_EQ(LastReport(), install + 86400);
  EXPECT_EQ(Logged("Sending event (attempt: 3)"), 1u) << "two failed attempts, then the first send's answer";
  EXPECT_EQ(Logged("Sending event (attempt: 4)"), 0u);
}

TEST_F(PartnerReports, AReportInFlightGetsItsAnswerWhenTheModuleGoes) {
  ExpectLate("/partner/?psh=abc&conv_type=uninstall", 2000);
  detail::IronSourceModule& module = Make("irsBaseUrl=" + Base() + "\r\n");
  module.SetPsh("abc");
  module.SendUninstallEventAsync();
  ASSERT_TRUE(partner().wait_for_requests(1, 60000));
  module_.reset();
  EXPECT_EQ(Logged("Event HTTP status code: '200'"), 1u);
  EXPECT_EQ(Logged("Event exception: "), 0u);
  EXPECT_EQ(Logged("Sending uninstall event failed"), 0u);
}

// All seven pauses of a send (1 to 1024 machine minutes) pass in about four real seconds.
class PartnerReportsSevenFailures : public PartnerReports {
 protected:
  double scale() const override { return 20000; }
};

TEST_F(PartnerReportsSevenFailures, ASecondSendThatFailsSevenTimesLeavesTheRecordAsItWas) {
  Expect("/partner/?psh=abc&conv_type=survived1d", 1, 200);
  Expect("/partner/?psh=abc&conv_type=survived1d", 7, 503);
  const std::int64_t install = MachineNow() - 2 * 86400;
  const std::int64_t earlier = install - 86400;
  detail::IronSourceModule& module =
      Make("irsBaseUrl=" + Base() + "\r\nirsReport=1\r\n", SettingsWith(install, earlier));
  module.SetPsh("abc");
  module.StartSurvivedReportAsync();
  ASSERT_TRUE(partner().wait_for_requests(8, 100000));
  // The seventh answer is the send's last: the task ends without a further cancellation point.
  ASSERT_EQ(WaitLogged("Event HTTP status code: '503'", 7), 7u);
  module_.reset();
  EXPECT_EQ(partner().requests().size(), 8u);
  EXPECT_EQ(Logged("Sending event (attempt: 7)"), 1u);
  EXPECT_EQ(Logged("Sending event (attempt: 8)"), 0u);
  EXPECT_EQ(Logged("LastReport("), 0u);
  EXPECT_EQ(LastReport(), earlier);
}

// On the road's fast clock the install report's 60 machine seconds are 60 real milliseconds, shorter than a
// real exchange: the transport's real floor keeps an answer that comes within it.
class PartnerInstallReportsFastClock : public PartnerReports {
 protected:
  double scale() const override { return 1000; }
};

TEST_F(PartnerInstallReportsFastClock, AnAnswerWithinRealSecondsIsTakenThoughTheMachineMinuteHasPassed) {
  ExpectLate("/partner/?psh=abc&conv_type=install", 1000);  // a thousand machine seconds
  detail::IronSourceModule& module = Make("irsBaseUrl=" + Base() + "\r\n");
  module.SetPsh("abc");
  module.SendInstallEvent();
  EXPECT_EQ(Logged("Event HTTP status code: '200'"), 1u);
  EXPECT_EQ(Logged("Sending install event failed"), 0u);
}

TEST_F(PartnerInstallReports, AnEndpointThatNeverAnswersEndsTheInstallReportAfterItsBound) {
  // Far beyond the bound (6 real seconds here, which the transport's floor makes 10).
  ExpectLate("/partner/?psh=abc&conv_type=install", 40000);
  detail::IronSourceModule& module = Make("irsBaseUrl=" + Base() + "\r\n");
  module.SetPsh("abc");
  module.SendInstallEvent();
  // Status 0: the report ended before the partner's late answer.
  EXPECT_EQ(Logged("Sending install event failed with HTTP status - 0"), 1u);
  EXPECT_EQ(Logged("Event exception: "), 1u);
}

}  // namespace
}  // namespace plx::tracking
