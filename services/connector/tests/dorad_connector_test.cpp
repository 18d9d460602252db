// The connector on machines with the product's service stand-in (installed under the brand's service name,
// running as LocalSystem) and the client-library stand-in in the program folder: its levels, its libraries
// and binding, its references, and the statuses that reach the service through a real progress hub.
#include "services/connector/dorad_connector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "base/root/objects/shared_objects.h"
#include "engine/progress/progress_callback.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "services/connector/task_channel.h"
#include "services/connector/tests/connector_log.h"
#include "services/connector/tests/product_service_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services {
namespace {

constexpr wchar_t kProgram[] = L"C:\\Prog";
constexpr wchar_t kData[] = L"C:\\Data";
constexpr wchar_t kRpcPath[] = L"C:\\Prog\\PxsmRpch.dll";

using connector::testing::Logged;

class Connector : public connector::testing::product_service_test {
 protected:
  void SetUp() override {
    product_service_test::SetUp();
    install_service(branding::GetThisLegacyVavovoravName());
    log::testing::calls().clear();
  }
  void TearDown() override {
    // A connector a failed assertion left behind goes with its machine.
    while (DoradConnector::Release()) {
    }
    product_service_test::TearDown();
  }

  // The client library (or its copy without the binding), the property library and, when asked, the loader.
  void install_libraries(const char* rpc_stem = "pxsm_rpc", bool property = true, bool loader = false) {
    service_->install_libraries("Prog", rpc_stem, property, loader);
  }
  static bool Loaded(const wchar_t* path) { return GetModuleHandleW(path) != nullptr; }
};

TEST_F(Connector, WithoutFoldersNothingIsMadeAndReferencesPairWithReleases) {
  EXPECT_EQ(DoradConnector::Create(L"", kData, 1), nullptr);
  EXPECT_EQ(DoradConnector::Create(kProgram, L"", 1), nullptr);
  DoradConnector* first = DoradConnector::Create(kProgram, kData, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DoradConnector::Create(L"", L"", 1), first) << "an existing connector is referenced again";
  EXPECT_TRUE(first->Release());
  EXPECT_TRUE(first->Release());
  EXPECT_FALSE(DoradConnector::Release()) << "no reference is left";
  EXPECT_TRUE(log::testing::calls_snapshot().empty());
}

TEST_F(Connector, LevelOneWaitsForNothingLoadsNothingAndOpensNoTaskChannel) {
  script("ready never\n");
  install_libraries();
  start();
  DoradConnector* connector = DoradConnector::Create(kProgram, kData, 1);
  ASSERT_NE(connector, nullptr);
  connector->SetCurrentTask(3, 1, 1);
  EXPECT_FALSE(connector->RefreshGlobalState());
  EXPECT_FALSE(connector->GetSelfDefenseEntry());
  EXPECT_FALSE(Loaded(kRpcPath));
  EXPECT_FALSE(Loaded(L"C:\\Prog\\plxProperty.dll"));
  EXPECT_EQ(Logged(log::level::notice, "waiting for the service"), 0u);
  EXPECT_TRUE(connector->Release());
  EXPECT_TRUE(lines("open").empty());
  EXPECT_TRUE(lines("library").empty());
}

TEST_F(Connector, LevelThreeBindsTheClientLibraryAndTheLastReleaseUndoesEverything) {
  script("status 1 7\n");
  install_libraries();
  start();
  DoradConnector* first = DoradConnector::Create(kProgram, kData, 3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lines("library"), std::vector<std::string>{"PxsmRpcCreateBinding\t0\t0\t0\tlocalhost"});
  EXPECT_TRUE(Loaded(kRpcPath));
  EXPECT_TRUE(Loaded(L"C:\\Prog\\plxProperty.dll"));
  ASSERT_EQ(DoradConnector::Create(kProgram, kData, 3), first);
  ASSERT_EQ(lines("library").size(), 1u) << "a bound connector binds once";

  EXPECT_TRUE(first->RefreshGlobalState());
  first->GetSelfDefenseEntry()(3600);
  first->GetStartShieldsEntry()();
  EXPECT_TRUE(first->Release());
  EXPECT_TRUE(Loaded(kRpcPath)) << "one reference is left";
  EXPECT_TRUE(first->Release());
  EXPECT_FALSE(DoradConnector::Release());
  EXPECT_EQ(lines("library"), (std::vector<std::string>{"PxsmRpcCreateBinding\t0\t0\t0\tlocalhost",
                                                        "PxsmRpcRefreshGlobalState\t1\t0\t0\t",
                                                        "PxsmRpcDisableSelfDefense\t3600\t0\t0\t",
                                                        "PxsmRpcStartShields\t0\t0\t0\t", "PxsmRpcDestroyBinding\t0\t0\t0\t"}));
  EXPECT_FALSE(Loaded(kRpcPath));
  EXPECT_FALSE(Loaded(L"C:\\Prog\\plxProperty.dll"));
  EXPECT_EQ(connector::CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"x"), connector::kTaskOpenFailed)
      << "the task binding went with the connector";
}

TEST_F(Connector, TheServicesAnswersReachTheEntryPoints) {
  script("answer PxsmRpcRefreshGlobalState -2\nurlparams a=1&b=\xc3\xa9\n");
  install_libraries();
  start();
  DoradConnector* connector = DoradConnector::Create(kProgram, kData, 3);
  ASSERT_NE(connector, nullptr);
  EXPECT_FALSE(connector->RefreshGlobalState()) << "a negative answer";
  const DoradConnector::DataEntry entry = connector->GetDataEntry();
  ASSERT_TRUE(entry);
  std::wstring params;
  EXPECT_EQ(entry(params), 0u);
  EXPECT_EQ(params, L"a=1&b=\u00e9");
  EXPECT_TRUE(connector->Release());
}

TEST_F(Connector, AModuleAlreadyLoadedIsTakenAndLeftLoaded) {
  install_libraries();
  start();
  HMODULE own = LoadLibraryW(kRpcPath);
  ASSERT_NE(own, nullptr);
  DoradConnector* connector = DoradConnector::Create(kProgram, kData, 3);
  ASSERT_NE(connector, nullptr);
  EXPECT_TRUE(connector->Release());
  EXPECT_EQ(GetModuleHandleW(kRpcPath), own) << "not freed by the connector";
  EXPECT_EQ(lines("library").back(), "PxsmRpcDestroyBinding\t0\t0\t0\t") << "the binding is still destroyed";
  FreeLibrary(own);
}

TEST_F(Connector, WithTheLoaderInTheProgramFolderBothLibrariesGoThroughIt) {
  install_libraries("pxsm_rpc", true, true);
  start();
  DoradConnector* connector = DoradConnector::Create(kProgram, kData, 3);
  ASSERT_NE(connector, nullptr);
  const auto counter = [](const char* name) {
    auto read = reinterpret_cast<int (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"loadrim.dll"), name)));
    return read ? read() : -1;
  };
  EXPECT_EQ(counter("loadrim_loads"), 2);
  EXPECT_TRUE(connector->Release());
  EXPECT_FALSE(Loaded(kRpcPath));
  EXPECT_FALSE(Loaded(L"loadrim.dll")) << "freed through the loader, which went with its last module";
}

struct failing_setup {
  const char* name;
  const char* rpc_stem;
  bool property;
  const char* script;
  const char* logged;
};

class FailingCreate : public Connector, public ::testing::WithParamInterface<failing_setup> {};

TEST_P(FailingCreate, GivesNullLogsWhyAndLeavesNoConnector) {
  const failing_setup& c = GetParam();
  script(c.script);
  install_libraries(c.rpc_stem, c.property);
  start();
  EXPECT_EQ(DoradConnector::Create(kProgram, kData, 3), nullptr);
  EXPECT_EQ(Logged(log::level::error, c.logged), 1u);
  EXPECT_FALSE(Loaded(kRpcPath)) << "a connector made by the failed call is gone with what it loaded";
  DoradConnector* fresh = DoradConnector::Create(kProgram, kData, 1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->Release());
  EXPECT_FALSE(DoradConnector::Release()) << "the failed call left no reference";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingCreate,
    ::testing::Values(
        failing_setup{"NoBindingExport", "pxsm_rpc_nobind", true, "",
                      "Create: PxsmRpcCreateBinding function was not found in PxsmRpch.dll or that function returned "
                      "FALSE."},
        failing_setup{"BindingAnswersFalse", "pxsm_rpc", true, "answer PxsmRpcCreateBinding 0\n",
                      "Create: PxsmRpcCreateBinding function was not found in PxsmRpch.dll or that function returned "
                      "FALSE."},
        failing_setup{"NoPropertyLibrary", "pxsm_rpc", false, "",
                      "Create: LoadLibraryEx('plxProperty.dll') has failed with code: 126 ("}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connector, AFailedUpgradeLeavesTheFirstHoldersConnectorServing) {
  install_libraries("pxsm_rpc_nobind");
  start();
  DoradConnector* first = DoradConnector::Create(kProgram, kData, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DoradConnector::Create(kProgram, kData, 3), nullptr);
  first->SetCurrentTask(3, 1, 1);
  EXPECT_EQ(lines("status"), std::vector<std::string>{"1\t3\t1\t1\t0\t0\t0\t0\t"});
  EXPECT_TRUE(first->Release());
  EXPECT_FALSE(DoradConnector::Release()) << "the failed upgrade took no reference";
}

TEST_F(Connector, AnUninstalledServiceFailsTheWaitingLevels) {
  uninstall_service();
  install_libraries();
  EXPECT_EQ(DoradConnector::Create(kProgram, kData, 2), nullptr);
  EXPECT_EQ(Logged(log::level::error, "Create: has failed with code 1060 ("), 1u);
  DoradConnector* level1 = DoradConnector::Create(kProgram, kData, 1);
  ASSERT_NE(level1, nullptr) << "level 1 does not look at the service";
  EXPECT_TRUE(level1->Release());
}

TEST_F(Connector, AStoppedServiceIsNotWaitedFor) {
  script("ready never\n");
  install_libraries();
  DoradConnector* connector = DoradConnector::Create(kProgram, kData, 2);
  ASSERT_NE(connector, nullptr);
  EXPECT_EQ(Logged(log::level::notice, "waiting for the service"), 0u);
  EXPECT_TRUE(connector->Release());
}

// Machine seconds pass a hundred times faster, so that the service's delays end in a moment.
class ConnectorWait : public Connector {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 100;
    return p;
  }
};

TEST_F(ConnectorWait, ARunningServiceIsWaitedForUntilItIsReady) {
  script("ready 5000\n");
  install_libraries();
  start();
  DoradConnector* connector = DoradConnector::Create(kProgram, kData, 2);
  ASSERT_NE(connector, nullptr);
  EXPECT_EQ(Logged(log::level::notice, "Create: waiting for the service to be ready (max. 30sec)"), 1u);
  HANDLE ready = root::OpenSharedEvent(SYNCHRONIZE, FALSE, 0x40076, TRUE);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0) << "Create returned before the service was ready";
  CloseHandle(ready);
  EXPECT_TRUE(connector->Release());
}

TEST_F(ConnectorWait, AServiceThatNeverGetsReadyIsWaitedForThirtySeconds) {
  script("ready never\n");
  install_libraries();
  start();
  const ULONGLONG before = GetTickCount64();
  DoradConnector* connector = DoradConnector::Create(kProgram, kData, 2);
  const ULONGLONG waited = GetTickCount64() - before;
  ASSERT_NE(connector, nullptr) << "a time-out is not an error";
  EXPECT_GE(waited, 30000u);
  EXPECT_EQ(Logged(log::level::notice, "waiting for the service"), 1u);
  EXPECT_TRUE(connector->Release());
}

// A connector of level 2 listening to a real hub, with the service's answers scripted.
class Reporting : public Connector {
 protected:
  void Connect(const std::string& answers) {
    script(answers);
    install_libraries();
    start();
    connector_ = DoradConnector::Create(kProgram, kData, 2);
    ASSERT_NE(connector_, nullptr);
    ASSERT_TRUE(hub_.AddListener(connector_));
  }
  void TearDown() override {
    if (connector_) {
      hub_.RemoveListener(connector_);
      connector_->Release();
    }
    Connector::TearDown();
  }
  mervik::ProgressCallback hub_;
  DoradConnector* connector_ = nullptr;
};

TEST_F(Reporting, TheStepPercentPrefixesTheTextUntilTheMainPercentMoves) {
  Connect("");
  hub_.SetDescription(L"Preparing");
  connector_->SetCurrentTask(3, 2, 3);
  hub_.SetPosition1(40, 0);
  hub_.SetDescription(L"Downloading");
  hub_.SetPosition0(25, 0);
  hub_.SetDescription(L"Installing");
  hub_.SetPosition1(10, 0);
  connector_->ReportTaskFinished(L"Result\ttable");
  EXPECT_EQ(lines("status"), (std::vector<std::string>{
                                 "1\t3\t2\t3\t0\t0\t0\t0\tPreparing",
                                 "1\t3\t2\t3\t0\t0\t0\t0\t[40%] | Preparing",
                                 "1\t3\t2\t3\t0\t0\t0\t0\t[40%] | Downloading",
                                 "1\t3\t2\t3\t0\t0\t25\t0\tDownloading",
                                 "1\t3\t2\t3\t0\t0\t25\t0\tInstalling",
                                 "1\t3\t2\t3\t0\t0\t25\t0\t[10%] | Installing",
                                 "1\t3\t2\t3\t0\t100\t100\t1\tResult\ttable",
                             }));
}

TEST_F(Reporting, WithoutATaskNothingIsSent) {
  Connect("");
  hub_.SetPosition1(40, 0);
  hub_.SetDescription(L"Downloading");
  connector_->ReportTaskFinished(L"done");
  EXPECT_TRUE(lines("status").empty());
  EXPECT_TRUE(lines("open").empty());
}

TEST_F(Reporting, TheCancelAnswerCancelsTheHubThatReportedOnly) {
  // The first status is SetCurrentTask's, the third the hub's.
  Connect("status 1 42011\nstatus 3 42011\n");
  connector_->SetCurrentTask(3, 1, 1);
  EXPECT_FALSE(hub_.SetDescription(L"x")) << "the answer to SetCurrentTask changes nothing";
  hub_.SetDescription(L"y");
  EXPECT_TRUE(hub_.SetDescription(L"z")) << "the hub's report was answered with the cancel code";
  EXPECT_EQ(lines("status").size(), 4u);
}

}  // namespace
}  // namespace plx::services
