// The session statistics of the operations' JSON telemetry events, as a table over the run's download
// wrapper, package engine, start mode and result: each case's whole "mervik" object as written, member
// names spelt as the collector reads them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/operations/tests/operations_fixture.h"
#include "net/download/dld_wrapper.h"
#include "telemetry/json/sender.h"

namespace plx::mervik {
namespace {

class SessionStatistics : public testing::OperationsTest {
 protected:
  downloader::DldWrapper::Statistics& counters() { return process().download_wrapper()->statistics; }
  void Fail(std::vector<std::uint8_t> address) {
    auto failed = std::make_shared<downloader::ChosenUrl>();
    failed->url = L"https://dl.dorad.test/part-prg.vpx";
    failed->address = downloader::IpAddress(std::move(address));
    counters().lastFailedUrl = failed;
    counters().lastHttpStatus = 404;
    counters().lastSize = 5000;
    counters().lastTransferred = 1200;
    counters().lastError = 0xA109;
  }
  void Part(const wchar_t* type, std::uint32_t installed, std::uint32_t current, std::uint32_t latest) {
    PartInfo* part = process().pkg_engine()->FindOrCreatePart(type);
    part->loaded_installed_version = installed;
    part->installed.version = current;
    part->latest.version = latest;
  }
  static std::string Written(const Json::Value& value) { return tolbin::WriteJson(value, ""); }
};

TEST_F(SessionStatistics, TheStartObjectHoldsTheSessionIdCutTo300Characters) {
  state().analytics_client_id = L"3f1c2a9e-0000-4000-8000-00000000000a";
  EXPECT_EQ(Written(process().BuildSessionInfo()), R"({"mervik":{"session_id":"3f1c2a9e-0000-4000-8000-00000000000a"}})");
  state().analytics_client_id = std::wstring(299, L'a') + L"\u00e9b";
  EXPECT_EQ(process().BuildSessionInfo()["mervik"]["session_id"].asString(), std::string(299, 'a') + "\xC3\xA9")
      << "300 characters, not bytes";
}

// The end object of a run without downloads whose last download failed (see Fail) at the server `ip`.
std::string FailedDownload(const std::string& ip) {
  return R"({"bytes":0,"bytes_ok":0,"last_erroneous_downloaded_size":1200,"last_erroneous_error_code":41225,
             "last_erroneous_expected_size":5000,"last_erroneous_ip":")" +
         ip + R"(","last_errorneous_http_status":404,"last_errorneous_url":"https://dl.dorad.test/part-prg.vpx",
             "status":0,"tspan":0,"tspan_ok":0})";
}

TEST_F(SessionStatistics, TheEndObjectReportsWhatTheRunHas) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    std::string mervik;  // the expected "mervik" object; session_id is always "s-1"
  };
  const Row rows[] = {
      {"no download", [] {},
       R"({"bytes":0,"bytes_ok":0,"status":0,"tspan":0,"tspan_ok":0})"},
      {"downloads in whole seconds",
       [this] {
         counters().bytes = 5000000000ull;
         counters().bytesOK = 4000;
         counters().tspan = 12999;
         counters().tspanOK = 999;
       },
       R"({"bytes":5000000000,"bytes_ok":4000,"status":0,"tspan":12,"tspan_ok":0})"},
      {"cancelled", [this] { process().set_error_code(0xA104); },
       R"({"bytes":0,"bytes_ok":0,"status":41220,"tspan":0,"tspan_ok":0})"},
      {"a failed download from an IPv4 server", [this] { Fail({10, 1, 2, 3}); },
       FailedDownload("10.1.2.3")},
      {"a failed download from an IPv6 server",
       [this] { Fail({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}); },
       FailedDownload("2001:db8::1")},
      // Its name never resolved: no address, and no error out of the operation's end.
      {"a failed download without an address", [this] { Fail({}); },
       FailedDownload("")},
      {"the parts of a start in place: their current records",
       [this] {
         Part(L"vps", 0xFFFFFFFF, 0x23010502, 0x23020101);
         Part(L"setup", 0x19030001, 0x19030005, 0x1A010002);
         Part(L"program", 0x190307D0, 0x190307D1, 0x1A010B12);
       },
       R"({"bytes":0,"bytes_ok":0,"part_program_2_str":"25.3.2001","part_setup_1_str":"25.3.1",
           "part_setup_2_str":"25.3.5","part_vps_1_str":"invalid","part_vps_2_str":"230105-2","status":0,
           "tspan":0,"tspan_ok":0})"},
      {"the parts of a self-extracting start: their latest records",
       [this] {
         state().start_mode = 3;
         Part(L"vps", 0x23010502, 0x23010502, 0x23020101);
         Part(L"setup", 0x19030001, 0x19030005, 0xFFFFFFFF);
         Part(L"program", 0xFFFFFFFF, 0xFFFFFFFF, 0x1A010B12);
       },
       R"({"bytes":0,"bytes_ok":0,"part_program_2_str":"26.1.2834","part_setup_1_str":"25.3.1",
           "part_setup_2_str":"invalid","part_vps_1_str":"230105-2","part_vps_2_str":"230201-1","status":0,
           "tspan":0,"tspan_ok":0})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewProcess();
    state().analytics_client_id = L"s-1";
    row.arrange();
    Json::Value expected;
    std::istringstream in(row.mervik);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &expected, nullptr));
    expected["session_id"] = "s-1";
    Json::Value wrapped(Json::objectValue);
    wrapped["mervik"] = expected;
    EXPECT_EQ(Written(process().ReportSessionStatistics()), Written(wrapped));
  }
}

}  // namespace
}  // namespace plx::mervik
