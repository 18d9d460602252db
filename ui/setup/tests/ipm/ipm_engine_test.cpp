// The address over the real engine as its notify interface: the scheme from config.def's "IpmProtocolHttp",
// the install time from the product's settings, and the password manager's state asked of the product's user
// interface, a peer process serving the UI instance's endpoint on the machine's RPC.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "engine/gui/gui_globals.h"
#include "engine/process/tests/group_fixture.h"
#include "platform/windows.h"
#include "routing/rpc/rpc_module.h"
#include "settings/product/convert/endpoint_names.h"
#include "tests/support/product_ui_peer.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/tests/support/ipm_address.h"

// Builds addresses with BuildIpmUrl while the published storage names the run's process as its
// notify interface, then reads them back into their parts. Each test changes one source the
// address draws on, the config.def file, the install time setting or the answer of a peer process,
// and builds the address again, so the sources have to be consulted on every call. The RPC
// transport is connected only by the test that needs it, and is taken from the process before it
// is closed.
PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace rpc = plx::event_routing::rpc;
using plx::setup_testing::ipm_address;
using plx::setup_testing::read_ipm_address;

constexpr std::int64_t kDay = 86400;

class IpmEngine : public plx::mervik::testing::GroupRun {
 protected:
  void SetUp() override {
    GroupRun::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this test the
    // lines below would use a run that isn't ready.
    if (HasFatalFailure()) return;
    plx::files::create_directories(state().mSymbols.ExpandPath(L"%RWPATH%"));  // the settings store's folder
    storage().notify = &process();
    storage().edition = 1;
    storage().SetSetupFolder(L"C:\\P\\setup");
    // Published last, once the notify interface, edition and setup folder are filled in.
    plx::mervik::PublishSetupData(&storage());
  }
  void TearDown() override {
    plx::mervik::PublishSetupData(nullptr);
    // The process lets go of the transport before it is closed and released, so it never holds one
    // that is already shut. Tests that didn't connect have a null transport_, hence the test on
    // the next line.
    process().SetRpcTransport(nullptr, nullptr);
    if (transport_) transport_->Close(0);
    transport_.reset();
    GroupRun::TearDown();
  }

  static void WriteConfigDef(const std::string& content) {
    // CREATE_ALWAYS empties an existing file, so a shorter text leaves no tail of the previous
    // row's.
    HANDLE file = CreateFileW(L"C:\\P\\setup\\config.def", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    CloseHandle(file);
  }
  // The run's own endpoint on the machine's transport, through which the engine asks the product's UI.
  void ConnectRun() {
    transport_ = rpc::RpcModuleInterface().Acquire();
    // Initialize comes before GetPrimaryEndpoint, since the endpoint handed to the process is the
    // one set up here.
    transport_->Initialize({L"test.ipm.setup", rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
    process().SetRpcTransport(transport_, transport_->GetPrimaryEndpoint());
  }
  void SelectPasswordManager() {
    state().start_mode = 1;
    ini().parts[L"program"].groups = {{L"qis_cmp_pwdman", 1}};
  }
  static ipm_address Address(int element = 222) { return read_ipm_address(BuildIpmUrl(2, element)); }

  std::shared_ptr<rpc::IModule> transport_;
};

TEST_F(IpmEngine, TheElementsListedForHttpInConfigDefGoOverHttp) {
  // Has to come first, as the rows below leave a config.def behind.
  EXPECT_EQ(Address().scheme, L"https") << "no config.def";
  struct row {
    const char* config;
    int element;
    const wchar_t* scheme;
  };
  // The list is compared by whole numbers: with 3,222 the elements 222 and 3 go over http, but 22
  // stays on https though its digits occur in the list. The key counts only under [Common].
  for (const row& r : {row{"[Common]\r\nIpmProtocolHttp=3,222\r\n", 222, L"http"},
                       row{"[Common]\r\nIpmProtocolHttp=3,222\r\n", 3, L"http"},
                       row{"[Common]\r\nIpmProtocolHttp=3,222\r\n", 22, L"https"},
                       row{"[Common]\r\nIpmProtocolHttp=\r\n", 222, L"https"},
                       row{"[Other]\r\nIpmProtocolHttp=222\r\n", 222, L"https"}}) {
    SCOPED_TRACE(std::string(r.config) + " " + std::to_string(r.element));
    ASSERT_NO_FATAL_FAILURE(WriteConfigDef(r.config));
    const ipm_address address = Address(r.element);
    EXPECT_EQ(address.scheme, r.scheme);
    EXPECT_EQ(address[L"p_elm"], std::to_wstring(r.element));
  }
}

TEST_F(IpmEngine, TheInstallTimeComesFromTheProductsSettings) {
  const std::int64_t now = plx::setup_testing::ipm_now_seconds();
  // Three and a half days back gives an age of 3 whole days, and the half day keeps it at 3
  // however the seconds pass between here and the building of the address.
  const std::wstring past = std::to_wstring(now - 3 * kDay - kDay / 2);
  const std::wstring future = std::to_wstring(now + 2 * kDay);
  struct row {
    std::wstring stored;
    const wchar_t* time;  // null: no p_time
    const wchar_t* age;   // null: no p_age
  };
  // A time in the future is still sent as p_time but has no age. A stored 0, or digits followed by
  // a letter, drops both keys.
  for (const row& r : {row{past, past.c_str(), L"3"}, row{future, future.c_str(), nullptr}, row{L"0", nullptr, nullptr},
                       row{past + L"x", nullptr, nullptr}}) {
    SCOPED_TRACE(plx::strings::to_narrow_utf8(r.stored));
    ASSERT_EQ(process().SgnSetValue(nullptr, L"pxcfg://settings/Common/InstallTime", r.stored.c_str()), 0);
    const ipm_address address = Address();
    // Presence is tested apart from the value, because a missing key reads as empty text through
    // the index operator.
    EXPECT_EQ(address.find(L"p_time") != nullptr, r.time != nullptr);
    EXPECT_EQ(address.find(L"p_age") != nullptr, r.age != nullptr);
    EXPECT_EQ(address[L"p_time"], r.time ? r.time : L"");
    EXPECT_EQ(address[L"p_age"], r.age ? r.age : L"");
    EXPECT_EQ(plx::setup_testing::ipm_key_order_fault(address.names()), "");
  }
}

TEST_F(IpmEngine, ThePasswordManagersStateIsAskedOfTheProductsUi) {
  SelectPasswordManager();
  // The order of the stages matters: first without a transport, then with one but no UI, then with
  // the peer. In the first two the flag is still present and says 0, so a failed request doesn't
  // remove it from the address.
  EXPECT_EQ(Address()[L"p_pmvs"], L"0") << "no transport: the request fails";
  ConnectRun();
  EXPECT_EQ(Address()[L"p_pmvs"], L"0") << "no UI runs";

  // The peer must serve exactly the endpoint name the engine asks for, so the name comes from the
  // product's own naming function.
  const std::wstring ui = plx::projects::dorad::settings_convert::MakeInstanceEndpoint(
                              rpc::endpoint_kind_per_session, L"Px", L"UI").name;
  plx::testing::product_ui_peer peer(machine(), ui, R"({"state": 5})");
  ASSERT_TRUE(peer.ready());
  struct row {
    const char* answer;
    const wchar_t* flag;
  };
  std::size_t asked = 0;
  // The states 5 and 4 set the flag and 3 doesn't. The state must be a number inside an object, so
  // "5" as text and a bare array both give 0, as a refusal does.
  for (const row& r : {row{R"({"state": 5})", L"1"}, row{R"({"state": 4})", L"1"}, row{R"({"state": 3})", L"0"},
                       row{R"({"state": "5"})", L"0"}, row{R"([5])", L"0"}, row{"refuse", L"0"}}) {
    SCOPED_TRACE(r.answer);
    peer.answer(r.answer);
    const ipm_address address = Address();
    EXPECT_EQ(address[L"p_pmvs"], r.flag);
    EXPECT_EQ(address[L"p_pmpiv"], L"0");
    EXPECT_EQ(plx::setup_testing::ipm_key_order_fault(address.names()), "");
    // The count grows by one per row, so each row waits for a request of its own and can't pass on
    // an earlier one.
    EXPECT_EQ(peer.wait_for_requests(++asked).back(), "true") << "the request's parameters";
  }
}

}  // namespace
