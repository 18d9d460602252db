// The all-in-one conflict checks against other processes of the machine, played by the bus service peer: the
// password-vault check asking the product UI's instance (the answers that make a vault in use, the requests it
// sends and those it spares, what it logs of the answers, a request that stalls past the checker's wait), and
// the installer of another product holding its global mutex, released or killed while holding it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/serialization/json/json_data.h"
#include "offers/local_storage.h"
#include "routing/rpc/rpc_module.h"
#include "services/compat/tests/compat_test_support.h"
#include "tests/support/bus_service_peer.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::compat::testing {
namespace {

namespace rpc = event_routing::rpc;

const std::string k_state = "app.vaz.GetVAZState true";
const std::string k_cards = "app.vaz.GetCreditCards null";
const std::string k_notes = "app.vazNotes.GetNotes null";

class VaultCheck : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ClearLog();
    log::testing::process_logger()->threshold = log::debug;
    serialization::EnsureJsonDataTypeRegistered();
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize({L"compat_test", rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                          [](std::uint32_t) { return true; }, nullptr);
    RegisterEnglishStrings([] { return rpc::endpoint_descr{L"vault_ui", rpc::endpoint_kind_global, {}}; });
    storage.edition = 21;
    storage.notify = &notify;
  }
  void TearDown() override {
    RegisterEngineServices({}, {});
    log::testing::process_logger()->threshold = log::info;
    ui.reset();
    transport->Close(0);
    machine_test::TearDown();
  }
  void StartUi(const std::vector<std::string>& script) {
    ui = std::make_unique<plx::testing::bus_service_peer>(machine(), L"vault_ui", L"compat_test", script);
    ASSERT_TRUE(ui->ready());
  }
  std::shared_ptr<rpc::IModule> transport;
  std::unique_ptr<plx::testing::bus_service_peer> ui;
  NotifyDouble notify;
  LocalStorage storage;
};

TEST_F(VaultCheck, AVaultInUseIsAnIssueWhateverAnswerShowsIt) {
  const struct {
    const char* name;
    std::vector<std::string> script;
    bool in_use;
    std::vector<std::string> requests;
  } cases[] = {
      {"an unlocked vault with passwords",
       {R"(answer:app.vaz.GetVAZState={"state": 4, "vaultPwdCount": 2})", "answer:app.vaz.GetCreditCards=[]",
        "answer:app.vazNotes.GetNotes=[]"},
       true,
       {k_state}},
      {"a locked vault with a note",
       {R"(answer:app.vaz.GetVAZState={"state": 2, "vaultPwdCount": 5})", "answer:app.vaz.GetCreditCards=[]",
        R"(answer:app.vazNotes.GetNotes=[{"text": "NOTESECRET"}])"},
       true,
       {k_state, k_cards, k_notes}},
      {"a refused state and a card",
       {"refuse:app.vaz.GetVAZState", R"(answer:app.vaz.GetCreditCards=[{"number": "CARDSECRET"}])",
        "answer:app.vazNotes.GetNotes=[]"},
       true,
       {k_state, k_cards}},
      {"nothing stored",
       {R"(answer:app.vaz.GetVAZState={"state": 6, "vaultPwdCount": 0})", "answer:app.vaz.GetCreditCards=[]",
        "answer:app.vazNotes.GetNotes={}"},
       false,
       {k_state, k_cards, k_notes}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartUi(c.script);
    const std::vector<CompIssue> issues = RunChecks(storage, CompChecker::kPreIntro);
    if (c.in_use) {
      ASSERT_EQ(Ids(issues), (std::vector<std::string>{"27/2"}));
      EXPECT_EQ(issues[0].params, L"&p_ambitcmpprod=ActiveVault");
      EXPECT_EQ(issues[0].title, EnglishStrings().at(1236));
      EXPECT_EQ(issues[0].hint, EnglishStrings().at(1237));
    } else {
      EXPECT_TRUE(issues.empty());
    }
    EXPECT_EQ(ui->requests_so_far(), c.requests);
    EXPECT_FALSE(LoggedLine("SECRET"));
    ui.reset();
  }
  EXPECT_TRUE(LoggedLine("CheckerZ4_ActiveVault: app.vaz.GetVAZState result - 4, 2"));
  EXPECT_TRUE(LoggedLine("CheckerZ4_ActiveVault: app.vazNotes.GetNotes result - 1"));
}

TEST_F(VaultCheck, WithoutThePasswordManagerGroupTheUiIsNotAsked) {
  StartUi({R"(answer:app.vaz.GetVAZState={"state": 4, "vaultPwdCount": 2})"});
  notify.vault_group = false;
  EXPECT_TRUE(RunChecks(storage, CompChecker::kPreIntro).empty());
  notify.vault_group = true;
  // A later run that asks shows the peer was there to be asked.
  EXPECT_EQ(Ids(RunChecks(storage, CompChecker::kPreIntro)), (std::vector<std::string>{"27/2"}));
  EXPECT_EQ(ui->requests_so_far(), std::vector<std::string>{k_state});
}

TEST_F(VaultCheck, WaitGivesUpOnAStalledRequestAndTheListStaysConsistent) {
  StartUi({"stall:app.vaz.GetVAZState", "answer:app.vaz.GetCreditCards=[1]"});
  CompCheckerImpl checker(&storage, false);
  ASSERT_EQ(checker.Start(CompChecker::kPreIntro), 0);
  EXPECT_EQ(ui->wait_for_requests(1), std::vector<std::string>{k_state});
  checker.Wait();  // returns while the request is held
  EXPECT_TRUE(checker.GetIssues().empty()) << "no issue before the run's Finish";
  EXPECT_EQ(checker.GetMaxSeverity(), 0);
  ui->command({"unstall"}, "unstalled");
  checker.WaitUntilEnded();
  EXPECT_EQ(Ids(checker.GetIssues()), (std::vector<std::string>{"27/2"}));
}

TEST_F(VaultCheck, AnotherProductsRunningInstallerIsAnIssueUntilItReleasesOrDies) {
  StartUi({R"(answer:app.vaz.GetVAZState={"state": 1, "vaultPwdCount": 0})", "answer:app.vaz.GetCreditCards=[]",
           "answer:app.vazNotes.GetNotes=[]"});
  EXPECT_EQ(ui->command({"take", "dorad-vpn"}, "taken").size(), 2u);
  const std::vector<CompIssue> running = RunChecks(storage, CompChecker::kPreIntro);
  ASSERT_EQ(Ids(running), (std::vector<std::string>{"28/2"}));
  EXPECT_NE(running[0].hint.find(L"Dorad Vantrel VPN (SETUP IS ALREADY RUNNING)"), std::wstring::npos)
      << Narrow(running[0].hint);
  ui->command({"release", "dorad-vpn"}, "released");
  EXPECT_TRUE(RunChecks(storage, CompChecker::kPreIntro).empty());

  ui->command({"take", "dorad-vpn"}, "taken");
  EXPECT_EQ(Ids(RunChecks(storage, CompChecker::kPreIntro)), (std::vector<std::string>{"28/2"}));
  ui->kill();  // the mutex is abandoned, not released
  ClearLog();
  EXPECT_TRUE(RunChecks(storage, CompChecker::kPreIntro).empty());
  EXPECT_TRUE(LoggedLine("Z4 Check: product installer Dorad Vantrel VPN is not running!"));
}

}  // namespace
}  // namespace plx::compat::testing
