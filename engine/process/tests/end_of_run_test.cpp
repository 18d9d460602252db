// The end of the run: what it saves and whom it tells, by result, start mode and operation, through the
// transport's double, the product's service stand-in with its client library (which record what reaches the
// service) and a process that records the UI notice.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/run/end_of_run.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/operations/tests/corvil_fixture.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "routing/rpc/fake/fake_rpc_module.h"
#include "system/processes/tests/process_fixture.h"
#include "tests/support/peers/product_service_machine.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using event_routing::rpc::fake::FakeRpcEndpoint;
using testing::Logged;

constexpr const wchar_t* kIni = L"C:\\P\\setup\\setup.ini";
constexpr const wchar_t* kUsnCache = L"C:\\P\\setup\\usn_cache.tsv";

// What reached the service stand-in: the levels of the connectors (3 binds the client library), the
// refreshes, and the task's statuses without their context number.
struct ConnectorRecord {
  std::vector<int> kinds;
  int notified = 0;
  std::vector<std::string> statuses;

  static ConnectorRecord Of(const plx::testing::product_service& service) {
    ConnectorRecord record;
    for (const std::string& line : service.lines("library")) {
      if (line == "PxsmRpcCreateBinding\t0\t0\t0\tlocalhost") record.kinds.push_back(3);
      if (line == "PxsmRpcRefreshGlobalState\t1\t0\t0\t") ++record.notified;
    }
    for (const std::string& line : service.lines("status")) record.statuses.push_back(line.substr(line.find('\t') + 1));
    if (record.kinds.empty() && !record.statuses.empty()) record.kinds.push_back(2);
    return record;
  }
};

// Records the UI notice and answers the 30-second test as scripted.
class EndProcess : public MervikProcess {
 public:
  bool recent = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> notice;

 protected:
  bool StartedRecentlyByService() override { return recent; }
  void NotifyProductUi(std::uint32_t code, std::uint32_t editions) override { notice.emplace(code, editions); }
};

class EndOfRunTest : public plx::testing::process_machine_test {
 protected:
  void SetUp() override {
    process_machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    files::create_directories(L"C:\\P\\setup");
    service.emplace();
    service->install(branding::GetThisLegacyVavovoravName());
    service->install_libraries("P");
    service->start();
    process.state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    SetupIni& ini = process.setup_state().setup_ini;
    ini.product_id = L"qis";
    ini.edition = 12;
    ini.parts[L"program"].groups[L"prg_qis"] = 1;
    ini.parts[L"program"].current = {L"program.vpu", 16, 0, {}};
    process.SetRpcTransport(event_routing::rpc::fake::fake_rpc_module(), endpoint);
  }
  void TearDown() override {
    service.reset();
    event_routing::rpc::fake::fake_rpc_module()->reset();
    process_machine_test::TearDown();
  }
  std::vector<std::wstring> Receivers() const {
    std::vector<std::wstring> names;
    for (const auto& call : endpoint->broadcasts()) {
      EXPECT_EQ(call.event_name, "plx.mervik.program_updated");
      names.push_back(call.receiver.name);
    }
    return names;
  }

  ConnectorRecord Connector() const { return ConnectorRecord::Of(*service); }

  std::shared_ptr<FakeRpcEndpoint> endpoint = std::make_shared<FakeRpcEndpoint>();
  std::optional<plx::testing::product_service> service;
  EndProcess process;
};

constexpr const wchar_t* kService = L"DoradService-FCFB76DC-1ABC-4319-A592-4B0CBD461637";
constexpr const wchar_t* kToolService = L"DoradToolService-FCFB76DC-1ABC-4319-A592-4B0CBD461637";

TEST_F(EndOfRunTest, SavesAndTellsByResultModeAndOperation) {
  enum Save { kNone, kPersistent, kWhole };
  const struct Case {
    const char* name;
    std::uint32_t result;
    int start_mode;
    int operation;
    bool installed;
    bool installed_at_start;
    int session;
    bool recent;
    Save save;
    bool usn;
    std::vector<int> connector_kinds;
    std::size_t broadcasts;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> notice;  // edition 12 now, 13 at start
  } cases[] = {
      {"refused", 0xA003, 1, 10, true, true, 0, false, kNone, true, {}, 0, {}},
      {"sfx update mode", 0, 8, 10, true, true, 0, false, kNone, true, {}, 0, {}},
      {"update_program done", 0, 1, 10, true, true, 0, false, kWhole, true, {3}, 2, {{1, 3085}}},
      {"update_program from the service just now", 0, 1, 10, true, true, 0, true, kWhole, true, {}, 0, {{1, 3085}}},
      {"update_program failed", 5, 1, 10, true, true, 0, false, kPersistent, true, {}, 0, {}},
      {"uninstall failed without a product", 0xA001, 1, 6, false, true, 0, false, kPersistent, false, {}, 0, {}},
      {"uninstall done", 0, 1, 6, false, true, 0, false, kPersistent, false, {}, 0, {}},
      {"install failed without a product", 0, 1, 2, false, false, 0, false, kNone, false, {}, 0, {}},
      {"installer over the product", 0, 2, 2, true, true, 0, false, kWhole, true, {3}, 2, {{0, 3085}}},
      {"clear mode over the product", 0, 14, 1, true, true, 0, false, kWhole, true, {}, 0, {}},
      {"task of a session", 0, 1, 2, true, false, 4, false, kWhole, true, {2}, 0, {}},
      {"repair of a session", 0, 1, 5, true, false, 4, false, kWhole, true, {3}, 2, {{0, 3085}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::calls().clear();
    DeleteFileW(kIni);
    DeleteFileW(kUsnCache);
    service->forget_record();
    event_routing::rpc::fake::fake_rpc_module()->reset();
    endpoint = std::make_shared<FakeRpcEndpoint>();
    process.SetRpcTransport(event_routing::rpc::fake::fake_rpc_module(), endpoint);
    process.notice.reset();
    process.recent = c.recent;
    MervikState& state = process.state();
    state.start_mode = c.start_mode;
    state.operation = c.operation;
    state.product_installed = c.installed;
    state.installed_at_start = c.installed_at_start;
    state.session_id = c.session;
    state.edition_at_start = 13;
    process.set_result_text(L"done");

    EXPECT_EQ(process.EndOfRun(c.result), c.result);
    const ConnectorRecord connector = Connector();
    EXPECT_EQ(Logged("SaveState: reboot is not needed."), 1u);
    EXPECT_EQ(GetFileAttributesW(kUsnCache) != INVALID_FILE_ATTRIBUTES, c.usn);
    EXPECT_EQ(Logged("Saving product state."), c.save == kNone ? 0u : 1u);
    EXPECT_EQ(GetFileAttributesW(kIni) != INVALID_FILE_ATTRIBUTES, c.save == kWhole);
    EXPECT_EQ(connector.kinds, c.connector_kinds);
    EXPECT_EQ(connector.notified, c.broadcasts ? 1 : 0) << "the service refreshes after a program update";
    EXPECT_EQ(endpoint->broadcasts().size(), c.broadcasts);
    EXPECT_EQ(process.notice, c.notice);
    const bool reported = c.session != 0;
    // The task at stage 0 of 0, then its final status with the result text.
    const std::vector<std::string> statuses = {"4\t0\t0\t0\t0\t0\t0\t", "4\t0\t0\t0\t100\t100\t1\tdone"};
    EXPECT_EQ(connector.statuses, reported ? statuses : std::vector<std::string>{});
  }
}

TEST_F(EndOfRunTest, TheProgramUpdatedEventReachesTheServicesAndEachUiWhoseParentDiffers) {
  Json::Value summary;
  summary["updated"] = true;
  process.set_operation_summary(summary);
  const std::wstring ui = L"C:\\Program Files\\Test\\" + branding::GetThisUiExeName();
  plx::testing::install_peer(machine().host_c("Program Files/Test/" +
                                              platform::to_utf8(branding::GetThisUiExeName())), "tree_peer");
  // tree_peer.exe starts a UI, which starts another UI: only the first has a parent of another image.
  const PROCESS_INFORMATION root = start_tree(2, ui);
  const std::vector<DWORD> chain = systools::GetProcessDescendants(root.dwProcessId);
  ASSERT_EQ(chain.size(), 2u);
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(chain[0], &session));

  process.state().operation = 10;
  process.state().product_installed = true;
  EXPECT_EQ(process.EndOfRun(0), 0u);
  const auto calls = endpoint->broadcasts();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].receiver.name, kService);
  EXPECT_EQ(calls[0].data_type, "json") << "the service gets the operation summary";
  EXPECT_FALSE(calls[0].data.empty());
  EXPECT_EQ(calls[1].receiver.name, kToolService);
  EXPECT_TRUE(calls[1].data_type.empty());
  EXPECT_EQ(calls[2].receiver.name, L"DoradUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637");
  EXPECT_EQ(calls[2].receiver.kind, event_routing::rpc::endpoint_kind_per_session);
  EXPECT_EQ(calls[2].session, session);
  EXPECT_TRUE(calls[2].data_type.empty());
  EXPECT_EQ(Connector().notified, 1);
}

TEST_F(EndOfRunTest, WithoutAnEndpointTheEventIsSkippedAndTheRestStillRuns) {
  process.SetRpcTransport(nullptr, nullptr);
  process.state().operation = 10;
  process.state().product_installed = true;
  process.state().edition_at_start = 12;
  EXPECT_EQ(process.EndOfRun(0), 0u);
  EXPECT_EQ(Logged("EndOfRun: no event-routing endpoint, the program-updated event is not sent."), 1u);
  EXPECT_EQ(Connector().notified, 1);
  EXPECT_EQ(process.notice, std::make_pair(1u, 12u * 256 + 12));
}

TEST_F(EndOfRunTest, AChangeThatKeptTheEditionAsksTheUiWithCodeTwo) {
  process.state().operation = 3;
  process.state().product_installed = true;
  process.state().edition_at_start = 12;
  process.EndOfRun(0);
  EXPECT_EQ(process.notice, std::make_pair(2u, 3084u));
  process.state().edition_at_start = 13;
  process.EndOfRun(0);
  EXPECT_EQ(process.notice, std::make_pair(0u, 3085u)) << "a changed edition";
}

TEST_F(EndOfRunTest, ARestartAskedAndAllowedNotifiesNobody) {
  ASSERT_EQ(process.Init(), 0u);
  process.local_storage()->restart_allowed = true;
  process.state().SetRebootNeeded();
  process.state().operation = 10;
  process.state().product_installed = true;
  process.state().installed_at_start = true;
  EXPECT_EQ(process.EndOfRun(0), 0u);
  EXPECT_TRUE(Connector().kinds.empty());
  EXPECT_TRUE(endpoint->broadcasts().empty());
  EXPECT_FALSE(process.notice.has_value());
  process.local_storage()->restart_allowed = false;  // no restart of the test machine
  process.Shutdown();
}

TEST_F(EndOfRunTest, AProgramUpdateRefreshesTheRemoteConfigurationAndAFailedOneDoesNot) {
  const auto sync = std::make_shared<testing::FakeCorvilSync>();
  sync->fetched_definitions = "[Mervik]\r\nZ4BlockingStats=9\r\n";
  SetCorvilSyncModuleForTests(sync);
  testing::PutServers(L"C:\\P\\setup", "CorvilUrl=https://cfg.dorad.test/sync\n");
  MervikState& state = process.state();
  state.operation = 10;
  state.product_installed = true;
  state.installed_at_start = true;
  EXPECT_EQ(process.EndOfRun(5), 5u);
  EXPECT_EQ(sync->service_callback, nullptr) << "no update, no refresh";
  EXPECT_EQ(process.EndOfRun(0), 0u);
  SetCorvilSyncModuleForTests(nullptr);
  EXPECT_EQ(Connector().notified, 1);
  EXPECT_NE(sync->service_callback, nullptr);
  EXPECT_EQ(testing::Text(L"C:\\P\\setup\\config.def"), *sync->fetched_definitions);
}

TEST_F(EndOfRunTest, ASuccessfulSelfExtractingInstallationWritesItsOffersAndAFailureDoesNot) {
  ASSERT_EQ(process.Init(), 0u);
  process.local_storage()->offer_manager = std::make_shared<offering::ProductManager>();
  process.local_storage()->offer_manager->CreateProduct(offering::Kelvane::kId);
  process.local_storage()->offer_manager->GetProduct(offering::Kelvane::kId)->check_ran = true;
  process.state().start_mode = 2;
  process.state().operation = 2;
  process.state().product_installed = true;
  constexpr const wchar_t* kOffers = L"C:\\P\\setup\\Offers.ini";
  EXPECT_EQ(process.EndOfRun(5), 5u);
  EXPECT_EQ(GetFileAttributesW(kOffers), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(process.EndOfRun(0), 0u);
  offering::ProductManager read;
  read.CreateProduct(offering::Kelvane::kId);
  ASSERT_TRUE(read.LoadFromDirectory(L"C:\\P\\setup"));
  EXPECT_TRUE(read.GetProduct(offering::Kelvane::kId)->check_ran);
  process.Shutdown();
}

// The 30-second test over a real chain: a peer named as the service program starts the peer under test.
class RecentStart : public plx::testing::process_machine_test {};

FILETIME CreationOf(DWORD pid) {
  const HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  FILETIME created{}, exited{}, kernel{}, user{};
  EXPECT_TRUE(GetProcessTimes(h, &created, &exited, &kernel, &user));
  CloseHandle(h);
  return created;
}

TEST_F(RecentStart, CountsThirtySecondsAfterAStartByTheServiceProgramOnly) {
  const std::wstring service = branding::GetThisServiceExeName();
  const std::wstring service_path = L"C:\\Program Files\\Test\\" + service;
  plx::testing::install_peer(machine().host_c("Program Files/Test/" + platform::to_utf8(service)), "tree_peer");
  // tree_peer.exe starts a copy named as the service program, which starts the process under test.
  const PROCESS_INFORMATION root = start_tree(2, service_path);
  const std::vector<DWORD> chain = systools::GetProcessDescendants(root.dwProcessId);
  ASSERT_EQ(chain.size(), 2u);
  const DWORD by_service = chain[1];
  const std::int64_t created = UnixSeconds(CreationOf(by_service));
  EXPECT_TRUE(StartedRecentlyBy(by_service, service, created + 30));
  EXPECT_FALSE(StartedRecentlyBy(by_service, service, created + 31));
  EXPECT_FALSE(StartedRecentlyBy(by_service, L"tree_peer.exe", created)) << "another parent name";
  EXPECT_FALSE(StartedRecentlyBy(chain[0], service, created)) << "its parent runs tree_peer.exe";
  EXPECT_FALSE(StartedRecentlyBy(0x7FFFFFF0, service, created)) << "no such process";
}

}  // namespace
}  // namespace plx::mervik
