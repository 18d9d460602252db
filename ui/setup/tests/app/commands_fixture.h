// The application's page commands under test: the running setup window over the real engine (its selections
// from the end-to-end release's program description, its settings module, its request to the product's UI,
// which a peer process serves on the machine's RPC), the offer products of the run, and remote documents in
// a frame of the page: from the in-product-messaging host over HTTPS and from another host over plain HTTP
// (the machine's hosts file names both), each served by the local IPM server. A command runs on the GUI
// thread in the name of an element, as a click on it would send it.
//
// Thread safety: the test's thread is the engine thread; elements, the store and the engine's maps are read
// on the GUI thread.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/directories/directories.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "offers/product_manager.h"
#include "routing/rpc/rpc_module.h"
#include "settings/product/convert/endpoint_names.h"
#include "telemetry/installer/events/offer_session.h"
#include "tests/support/network/ipm_server.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "tests/support/product_ui_peer.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/setup/tests/support/click_recorder.h"
#include "ui/setup/tests/support/release_description.h"

namespace plx::setup_testing {

inline constexpr const wchar_t* k_program_part = L"program";
inline constexpr char k_ipm_host[] = "ipm.dorad.test";
inline constexpr char k_other_host[] = "other.dorad.test";

// Where a command comes from.
enum class origin { setup_page, ipm_https, other_http };

class commands_test : public frame_page_test {
 protected:
  static constexpr char k_roots[] = "roots/test-ca.pem";

  platform::machine_profile profile() const override {
    platform::machine_profile p = frame_page_test::profile();
    p.document["network"]["trusted_roots"].append(k_roots);
    return p;
  }

  void install_engine() override {
    frame_page_test::install_engine();
    const std::filesystem::path hosts = machine().host_c("Windows/System32/drivers/etc/hosts");
    std::filesystem::create_directories(hosts.parent_path());
    std::ofstream(hosts) << "127.0.0.1 " << k_ipm_host << "\n127.0.0.1 " << k_other_host << "\n";
    testing::net::install_test_authority(machine().root(), k_roots);

    plx::files::create_directories(L"C:\\P\\setup");
    process_ = std::make_unique<plx::mervik::MervikProcess>();
    state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(process_->Init(), 0u);
    plx::files::create_directories(state().mSymbols.ExpandPath(L"%RWPATH%"));  // the settings store's folder
    process_->SetGroupDefinitions(std::make_unique<plx::mervik::GroupDefinitions>());
    const std::string xml = ReleaseProgramDescription();
    ASSERT_FALSE(xml.empty());
    ASSERT_EQ(process_->group_definitions()->Load(k_program_part, std::vector<std::uint8_t>(xml.begin(), xml.end()), state()), 0);
    state().edition = 1;
    ASSERT_EQ(process_->InitGroups(k_program_part, false), 0u);
    LocalStorage& s = *process_->local_storage();
    s.notify = process_.get();
    s.edition = 1;
    s.install_type = 4;
    s.language = 1031;
    s.ipm_server = plx::strings::to_wide_utf8(std::string(k_ipm_host) + ":" + std::to_string(ipm.port()) + "/ipm/?");
    s.offer_manager = std::make_shared<plx::offering::ProductManager>();
    for (const std::int32_t id : {1, 3, 4}) ASSERT_TRUE(s.offer_manager->CreateProduct(id));

    // The run's endpoint on the machine's transport, through which the engine asks the product's UI.
    transport_ = event_routing::rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({L"test.commands.setup", event_routing::rpc::endpoint_kind_global, {}},
                           event_routing::rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
    process_->SetRpcTransport(transport_, transport_->GetPrimaryEndpoint());
  }
  LocalStorage* gui_storage() override { return process_ ? process_->local_storage() : &storage; }

  void SetUp() override {
    testing::net::serve_command_page(ipm, any_number());
    testing::net::serve_command_page(other, any_number());
    frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    store().SetEventManager(storage.GetEventManager());  // the offer events reach the run's recorder
    plx::antivirus::events::OfferSessionId() = "commands-test-session";
  }
  void TearDown() override {
    stop_gui();
    if (process_) {
      process_->SetRpcTransport(nullptr, nullptr);
      process_->Shutdown();
    }
    if (transport_) transport_->Close(0);
    transport_.reset();
    process_.reset();
    plx::antivirus::events::OfferSessionId().clear();
    frame_page_test::TearDown();
    for (testing::net::update_server* server : {&ipm, &other}) {
      server->stop();
      for (const std::string& failure : server->failures()) ADD_FAILURE() << "IPM server: " << failure;
    }
  }

  static testing::net::remote_offer_options any_number() {
    testing::net::remote_offer_options o;
    o.times = -1;
    return o;
  }
  LocalStorage& store() { return *gui_storage(); }
  plx::mervik::MervikState& state() { return process_->state(); }

  // The product UI's peer on the endpoint the engine asks.
  std::unique_ptr<testing::product_ui_peer> start_product_ui() {
    const std::wstring ui = plx::projects::dorad::settings_convert::MakeInstanceEndpoint(
                                event_routing::rpc::endpoint_kind_per_session, L"Px", L"UI").name;
    auto peer = std::make_unique<testing::product_ui_peer>(machine(), ui, R"({"state": 5})");
    EXPECT_TRUE(peer->ready());
    return peer;
  }

  // The address of the command page for `from` ("" for the setup's own page).
  std::string page_url(origin from) const {
    switch (from) {
      case origin::ipm_https: return "https://" + std::string(k_ipm_host) + ":" + std::to_string(ipm.port()) + "/ipm/?p_elm=1";
      case origin::other_http: return "http://" + std::string(k_other_host) + ":" + std::to_string(other.port()) + "/ipm/?p_elm=1";
      default: return {};
    }
  }

  // Shows the page afresh (a click on next or close answers it, and an answered page takes no second click)
  // with the clicks on "next" and "close" recorded, and loads the command page for `from` into a frame
  // "remote_offer" of it. The action page serves as the page: its cancel asks no quit question.
  void show_page(origin from) {
    show(plx::mervik::kPageAction);
    gui([&] { recorder_.attach(*window(), {L"close", L"next"}); });
    if (from == origin::setup_page) return;
    const std::wstring url = plx::strings::to_wide_utf8(page_url(from));
    gui([&] {
      HELEMENT body = window()->GetElementById(L"body");
      HELEMENT frame = nullptr;
      ASSERT_EQ(HTMLayoutCreateElement("frame", nullptr, &frame), HL_OK);
      ASSERT_EQ(HTMLayoutInsertElement(frame, body, 0x7FFFFFFF), HL_OK);
      HTMLayoutSetAttributeByName(frame, "id", L"remote_offer");
      ASSERT_EQ(HTMLayoutRequestElementData(frame, url.c_str(), HLRT_DATA_HTML, nullptr), HL_OK);
    });
    ASSERT_TRUE(eventually([&] { return document_url(L"command_source") == url; })) << "the page did not arrive";
  }
  // The clicks on "next" and "close" since the last call, once a marker click posted now has arrived (every
  // click posted before it has).
  std::vector<std::wstring> clicks() {
    bool arrived = false;
    std::vector<std::wstring> seen = recorder_.clicks(&on_gui, *window(), &arrived, k_gui_wait);
    EXPECT_TRUE(arrived) << "the marker click did not arrive";
    return seen;
  }

  // The element `id` of the frame's document, or of the page when there is no frame document.
  static HELEMENT find_in_frame(const wchar_t* id) {
    HELEMENT document = nullptr;
    if (HELEMENT frame = window()->GetElementById(L"remote_offer")) HTMLayoutGetNthChild(frame, 0, &document);
    HELEMENT found = nullptr;
    if (document)
      HTMLayoutSelectElementsW(
          document, (std::wstring(L"#") + id).c_str(),
          [](HELEMENT e, LPVOID into) -> BOOL { return *static_cast<HELEMENT*>(into) = e, TRUE; }, &found);
    return found;
  }
  std::wstring document_url(const wchar_t* id) {
    std::wstring url;
    gui([&] {
      if (HELEMENT e = find_in_frame(id))
        HTMLayoutGetElementDocumentUrl(
            e, [](LPCWSTR text, UINT n, LPVOID into) { static_cast<std::wstring*>(into)->assign(text, n); }, &url);
    });
    return url;
  }

  // Runs `text` as the element `source` of the frame's document sends it (`source` null: the setup page's
  // "next"); the application's answer.
  bool run(const std::wstring& text, const wchar_t* source = nullptr) {
    bool handled = false;
    gui([&] {
      HELEMENT element = source ? find_in_frame(source) : window()->GetElementById(L"next");
      ASSERT_NE(element, nullptr) << "no element sends the command";
      PxHtm_Command command(text.c_str(), element, window());
      handled = app()->OnPxCommand(&command);
    });
    return handled;
  }

  bool engine_selected(const std::wstring& code) {
    bool on = false;
    gui([&] { on = plx::mervik::GroupFlag(state().selected_groups, k_program_part, code); });
    return on;
  }

  testing::net::update_server ipm{testing::net::test_certificates().good};
  testing::net::update_server other;

 private:
  std::unique_ptr<plx::mervik::MervikProcess> process_;
  std::shared_ptr<event_routing::rpc::IModule> transport_;
  click_recorder recorder_;
};

}  // namespace plx::setup_testing
