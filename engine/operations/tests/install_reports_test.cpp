// The installation's reports against the recording partner module and event manager: the psh texts, the
// page ids, the answers of the engine-support program (the stand-in program, its answer file written as it
// would write it), the end report with and without a GUI, and the progress mirror under HKEY_CLASSES_ROOT.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/operations/operation_helpers.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/progress/progress_callback.h"
#include "framework/mi/implementations.h"
#include "engine/operations/tests/recorded_tracking.h"
#include "offers/tracking/iron_source_module.h"
#include "offers/local_storage.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/installer/events/installer_events.h"
#include "telemetry/webanalytics/tests/support/ga4_service.h"
#include "tests/support/network_fixture.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using Parameters = std::map<std::string, std::string>;

// What a manager of the module delivered to its recording consumer: the dotted type and the parameters, with
// the data block's message fields as "Message.field" and the block itself as "block" ("type.version").
class RecordingManager {
 public:
  std::vector<std::pair<std::string, Parameters>> Sent() {
    std::vector<std::pair<std::string, Parameters>> sent;
    for (const auto& event : recorded_.Events()) {
      const event_manager::EventType t = event->GetType();
      Parameters parameters;
      for (const auto& [name, value] : event->GetCustomParams()) {
        parameters[platform::to_utf8(name)] = platform::to_utf8(value.string_value);
      }
      const auto& data = event->GetData();
      if (event->GetDataType() == 35) {
        antivirus::events::PshData message;
        EXPECT_TRUE(message.ParseFromArray(data.data(), static_cast<int>(data.size())));
        if (message.has_psh()) parameters["PshData.psh"] = message.psh();
      }
      if (event->GetDataType() == 36) {
        antivirus::events::Pgdwlid message;
        EXPECT_TRUE(message.ParseFromArray(data.data(), static_cast<int>(data.size())));
        if (message.has_pgdwlid()) parameters["Pgdwlid.pgdwlid"] = message.pgdwlid();
        if (message.has_pglpid()) parameters["Pgdwlid.pglpid"] = message.pglpid();
      }
      if (event->GetDataType() != 1 || !data.empty()) {
        parameters["block"] = std::to_string(event->GetDataType()) + "." + std::to_string(event->GetDataVersion());
      }
      sent.emplace_back(std::to_string(t.first) + "." + std::to_string(t.second) + "." + std::to_string(t.third),
                        std::move(parameters));
    }
    return sent;
  }
  int Flushes() {
    recorded_.Events();
    const auto calls = recorded_.consumer->Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "flush"));
  }
  // Forgets the events delivered so far; the flushes stay counted.
  void Clear() {
    recorded_.Events();
    const std::lock_guard<std::mutex> guard(recorded_.consumer->lock);
    recorded_.consumer->events.clear();
  }
  const std::shared_ptr<event_manager::IEventManager>& Manager() { return recorded_.manager; }

 private:
  event_manager::testing::RecordedManager recorded_;
};

class InstallReports : public testing::OperationsRun<> {
 protected:
  void SetUp() override {
    OperationsRun::SetUp();
    manager_ = std::make_shared<RecordingManager>();
    store().SetEventManager(std::make_shared<EventManager>(manager_->Manager()));
  }
  LocalStorage& store() { return *process().local_storage(); }
  RecordingManager& manager() { return *manager_; }
  std::vector<testing::RecordedTracking::Report> PartnerReports() const { return tracking_.Reports(); }

  testing::RecordedTracking tracking_;

 private:
  std::shared_ptr<RecordingManager> manager_;
};

TEST_F(InstallReports, ThePshTextGoesToThePartnerOnlyForItsTargetAndAlwaysWholeToTelemetry) {
  struct Row {
    const wchar_t* psh;
    const char* partner;  // the psh of the install report; null: none
    const char* line_target;
  };
  const Row rows[] = {
      {L"abc", "abc", "irs"},
      {L"abc;IRS", "abc", "IRS"},
      {L"abc;", nullptr, nullptr},
      {L"abc;xyz;irs", nullptr, nullptr},
      {L"", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::to_utf8(row.psh));
    log::testing::calls().clear();
    tracking_.Clear();
    manager().Clear();
    state().psh = row.psh;

    process().SendAttributionStatistics();

    const auto reports = PartnerReports();
    if (row.partner) {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].psh, row.partner);
      EXPECT_EQ(reports[0].conv_type, "install");
      EXPECT_EQ(Logged(std::string("Sending psh statistics to '") + row.line_target + "'..."), 1u);
    } else {
      EXPECT_TRUE(reports.empty());
    }
    const std::string whole = platform::to_utf8(row.psh);
    const auto sent = manager().Sent();
    if (whole.empty()) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(testing::LoggedContaining("Sending psh statistics"), 0u);
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].first, "1.26.1");
      EXPECT_EQ(sent[0].second, (Parameters{{"PshData.psh", whole}, {"block", "35.1"}}));
      EXPECT_EQ(Logged("Sending psh statistics to Tolbin..."), 1u);
    }
  }
  EXPECT_EQ(manager().Flushes(), 5);
}

TEST_F(InstallReports, ThePageIdsEventCarriesOnlyTheIdsThatAreSet) {
  struct Row {
    const wchar_t* download;
    const wchar_t* landing;
    std::vector<std::pair<std::string, Parameters>> sent;
  };
  const Row rows[] = {
      {L"", L"", {}},
      {L"d1", L"", {{"1.27.1", {{"Pgdwlid.pgdwlid", "d1"}, {"block", "36.1"}}}}},
      {L"d1", L"l\u00e9", {{"1.27.1", {{"Pgdwlid.pgdwlid", "d1"}, {"Pgdwlid.pglpid", "l\xc3\xa9"}, {"block", "36.1"}}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::to_utf8(row.download));
    manager().Clear();
    log::testing::calls().clear();
    ini().SetPgdwlid(row.download);
    ini().SetPglpid(row.landing);
    process().SendAttributionStatistics();
    EXPECT_EQ(manager().Sent(), row.sent);
    EXPECT_EQ(Logged("Sending pgdlwid/pglpid statistics..."), row.sent.size());
  }
}

class AttributionValues : public InstallReports {
 protected:
  void SetUp() override {
    InstallReports::SetUp();
    program_ = state().mSymbols.ExpandPath(L"%VPSPATH%", L"dedera.exe");
    answers_ = state().mSymbols.ExpandPath(L"%VPSPATH%", L"dedera.ini");
    plx::testing::install_program_standin(program_);
  }
  // The answer file as the program leaves it, in the machine's definitions folder.
  void Answers(const std::string& text) {
    std::string path = platform::to_utf8(answers_.substr(3));  // below "C:\"
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::create_directories(machine().host_c(path).parent_path());
    std::ofstream(machine().host_c(path), std::ios::binary) << text;
  }
  std::wstring program_, answers_;
};

// The definitions folder is the program folder's "defs".
TEST_F(AttributionValues, TheSupportProgramIsLookedForInTheDefinitionsFolder) {
  EXPECT_EQ(program_, std::wstring(testing::kProgramFolder) + L"\\defs\\dedera.exe");
  EXPECT_EQ(answers_, std::wstring(testing::kProgramFolder) + L"\\defs\\dedera.ini");
  state().InitPathSymbols(L"D:\\Elsewhere", L"", L"");
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%VPSPATH%"), L"D:\\Elsewhere\\defs") << "it follows the program folder";
}

TEST_F(AttributionValues, TheProgramRunsWithItsOptionsAndEachSectionFoundIsStored) {
  plx::testing::plan_program_standin(L"dedera.exe", {plx::testing::standin::exit_with(5)});
  Answers("[Option0]\r\nResultString=cid-1\r\n[Option1]\r\nResultString=lp-1\r\n[Option2]\r\nResultString=dw-1\r\n"
          "[Option3]\r\nResultString=tr-1\r\n");

  process().QueryAttributionValues();

  const auto runs = plx::testing::program_standin_runs(L"dedera.exe");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0].find(L"/get_latest_ga_client_id /get_latest_landingpageid_cookie "
                         L"/get_latest_pagedownloadid_cookie /get_latest_trpar"),
            std::wstring::npos)
      << platform::to_utf8(runs[0]);
  EXPECT_EQ(runs[0].find(L"/xal"), std::wstring::npos) << "the main brand";
  EXPECT_EQ(store().ga_client_id, L"cid-1");
  EXPECT_EQ(ini().ga_cid, L"cid-1");
  EXPECT_EQ(ini().landing_page_id, L"lp-1");
  EXPECT_EQ(ini().page_download_id, L"dw-1");
  EXPECT_EQ(store().tr_par, L"tr-1");
  EXPECT_EQ(Logged("The latest GA client ID is 'cid-1'", log::level::info), 1u);
  EXPECT_EQ(Logged("The latest __trPar is 'tr-1'", log::level::info), 1u);
  EXPECT_EQ(testing::LoggedContaining("Call to"), 0u) << "the exit code is only reported when there are no answers";
}

TEST_F(AttributionValues, AMissingSectionSkipsOnlyItsValue) {
  ini().SetGaCid(L"earlier");
  Answers("[Option2]\r\nResultString=dw-2\r\n");

  process().QueryAttributionValues();

  EXPECT_EQ(ini().page_download_id, L"dw-2");
  EXPECT_EQ(ini().ga_cid, L"earlier");
  EXPECT_EQ(testing::LoggedContaining("section does not exist in dedera.ini", log::level::warning), 3u);
  EXPECT_EQ(Logged("Option0 section does not exist in dedera.ini for /get_latest_ga_client_id option"), 1u);
}

TEST_F(AttributionValues, NoAnswerFileReportsTheProgramsCode) {
  plx::testing::plan_program_standin(L"dedera.exe", {plx::testing::standin::exit_with(5)});

  process().QueryAttributionValues();

  // The code as FormatErrorCode writes it: decimal, then hexadecimal and the system's text.
  EXPECT_EQ(testing::LoggedContaining("Call to '" + platform::to_utf8(program_) + "' has failed with code 5 (0x00000005)",
                                      log::level::error),
            1u);
  EXPECT_TRUE(ini().page_download_id.empty());
}

TEST_F(InstallReports, TheEndReportSendsTheAnalyticsOnlyForASilentSuccess) {
  struct Row {
    const char* name;
    int start_mode;
    std::uint32_t error;
    bool failed_store;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      // The result page's page view, then its installation event.
      {"silent success", 3, 0, false, {"1.2.1", "1.2.8"}},
      {"silent, store marked failed", 3, 0, true, {"1.2.1"}},
      {"silent failure", 3, 0xA002, true, {}},
      {"with GUI", 2, 0, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    manager().Clear();
    state().start_mode = row.start_mode;
    store().result_failed = row.failed_store;
    const std::size_t before = json_collector().server.requests().size();

    process().ReportInstallationEnd(row.error);

    std::vector<std::string> types;
    for (const auto& [type, parameters] : manager().Sent()) {
      types.push_back(type);
      EXPECT_EQ(parameters.at("ScreenName"), row.failed_store ? "outro-fail" : "outro-ok");
    }
    EXPECT_EQ(types, row.events);
    const auto telemetry = JsonEvents(before + 1);
    ASSERT_EQ(telemetry.size(), before + 1);
    EXPECT_EQ(telemetry.back(), "70.4");
  }
}

plx::testing::net::answer Ok() {
  plx::testing::net::answer a;
  a.status = 200;
  return a;
}

// The user's installation event reaches the measurement-protocol service of the test.
class UserInstallEvent : public InstallReports {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = InstallReports::profile();
    service_.AddTo(p);
    return p;
  }
  void SetUp() override {
    InstallReports::SetUp();
    webanalytics::testing::Ga4Service::Install(machine().root());
    write_host(machine().host_c("Defs/config.def"), webanalytics::testing::Ga4Config());
    settings::AcquireSettingsModule()->InvalidatePropertyCache();
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(service_.server);
    InstallReports::TearDown();
  }
  // The event's document of the request at `index`.
  Json::Value Document(std::size_t index) const {
    const auto requests = service_.server.requests();
    Json::Value document;
    if (requests.size() <= index) {
      ADD_FAILURE() << "no request " << index;
      return document;
    }
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(requests[index].body);
    EXPECT_TRUE(Json::parseFromStream(reader, in, &document, &errors)) << errors;
    return document;
  }

  webanalytics::testing::Ga4Service service_;
};

TEST_F(UserInstallEvent, TakesTheReportedClientIdUnlessTheAttributionCarriesOneAndTheOptionsCookie) {
  service_.Expect(webanalytics::testing::kPrimary, {Ok()}, 3);
  store().edition = 1;
  store().current_program_version = 0x18030073;  // 24.3.115
  store().ga_client_id = L"reported";
  store().cookie = L"a_b_c_d_e_f:dlid_stored";
  process().SendUserInstallEvent();  // returns once the post is done
  store().tr_par = L"clid_own-seid_5-senu_6";
  process().SendUserInstallEvent();
  state().command_line.Parse(L"mervik.exe /cookie=dlid_option", true);
  store().ga_client_id.clear();
  store().tr_par.clear();
  process().SendUserInstallEvent();

  const std::string machine_id = GetMidexHex();
  struct Row {
    const char* client_id;
    Json::Value client_cid;
    const char* sku;
  };
  const Row rows[] = {{"reported", "reported", "stored"}, {"own", "own", "stored"}, {nullptr, Json::Value(), "option"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Json::Value document = Document(i);
    EXPECT_EQ(document["client_id"], rows[i].client_id ? rows[i].client_id : machine_id);
    const Json::Value& event = document["events"][0];
    EXPECT_EQ(event["name"], "user_install_products");
    EXPECT_EQ(event["params"]["client_mdx"], machine_id);
    EXPECT_EQ(event["params"]["product_sku"], rows[i].sku);
    EXPECT_EQ(event["params"].get("client_cid", Json::Value()), rows[i].client_cid);
  }
  EXPECT_EQ(Document(1)["events"][0]["params"]["session_id"], 5);
  EXPECT_EQ(testing::LoggedContaining("recorded"), 0u);
}

TEST_F(InstallReports, TheProgressMirrorWritesTheTextsAndTheOperationsPercentagePair) {
  const std::wstring key = ProductPersistentStorageName();
  auto text = [&](const wchar_t* name) {
    std::wstring value = L"<none>";
    registry::get_string(HKEY_CLASSES_ROOT, key.c_str(), name, value);
    return value;
  };
  auto number = [&](const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    registry::get_dword(HKEY_CLASSES_ROOT, key.c_str(), name, value);
    return value;
  };
  process().SetTitle(process().progress(), L"Installing");
  process().SetDescription(process().progress(), L"Copying files");
  state().operation = 2;  // install
  process().SetProgress(process().progress(), 40, 7);
  EXPECT_EQ(text(L"MervikProgress_Title"), L"Installing");
  EXPECT_EQ(text(L"MervikProgress_Description"), L"Copying files");
  EXPECT_EQ(number(L"MervikProgress_Installation_Syncer"), 40u);
  EXPECT_EQ(number(L"MervikProgress_Installation_Main"), 7u);
  EXPECT_EQ(number(L"MervikProgress_UpdateSetup_Main"), 0xFFFFFFFFu);

  state().operation = 8;  // update_setup
  process().SetProgress(process().progress(), 55, 60);
  EXPECT_EQ(number(L"MervikProgress_UpdateSetup_Syncer"), 55u);
  EXPECT_EQ(number(L"MervikProgress_UpdateSetup_Main"), 60u);
  EXPECT_EQ(number(L"MervikProgress_Installation_Main"), 7u);

  // Through the hub, whose listener the process is: no text is an empty value, not a missing one.
  process().progress()->SetTitle(nullptr);
  EXPECT_EQ(text(L"MervikProgress_Title"), L"");
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"MervikProgress_Title", RRF_RT_ANY, &type, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

}  // namespace
}  // namespace plx::mervik
