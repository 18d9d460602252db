// The application's page commands as one table, from the setup's own page, from the in-product-messaging
// host over HTTPS (both carry out every command) and from another host over plain HTTP (only the maintenance
// choice, the offer decision and the product's own window; the rest is logged and dropped, and still
// handled); the product's own window through the engine and the product UI's peer; the own browser's offer
// event once per process.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "engine/process/tests/logged_lines.h"
#include "framework/strings/conversions.h"
#include "ui/setup/app/command_origin.h"
#include "ui/setup/tests/app/commands_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::setup_testing::origin;
namespace tn = plx::testing::net;

constexpr const wchar_t* kProperty = L"pxcfg://settings/Common/CommandsTestValue";

class SetupCommands : public plx::setup_testing::commands_test {
 public:
  using commands_test::run;
  // What the commands change, as one text: the operation kind, the edition, the clicks, the own browser's
  // and the partner browser's offer, the engine's selection of option A, the setting and the URL offer.
  std::string observed() {
    std::string text;
    const std::vector<std::wstring> seen = clicks();
    gui([&] {
      const LocalStorage& s = store();
      const auto own = s.offer_manager->GetProduct(4);
      const auto partner = s.offer_manager->GetProduct(1);
      const auto& url = *s.offer_manager->remote_offer();
      text = "kind " + std::to_string(s.install_type) + ", edition " + std::to_string(s.edition) + ", clicks";
      for (const std::wstring& c : seen) text += " " + plx::strings::to_narrow_utf8(c);
      text += ", own " + std::to_string(own->offered) + "/" + std::to_string(own->state) + "/" +
              plx::strings::to_narrow_utf8(own->additional_arguments);
      text += ", partner " + std::to_string(partner->offered) + "/" + std::to_string(partner->state) + "/" +
              plx::strings::to_narrow_utf8(partner->additional_arguments);
      text += ", url offer " + std::to_string(url.offered) + "/" + std::to_string(url.offer_result) + "/" +
              plx::strings::to_narrow_utf8(url.url) + "/" + plx::strings::to_narrow_utf8(url.installer_arguments) +
              "/" + std::to_string(url.product_id);
    });
    text += std::string(", option A ") + (engine_selected(L"qis_opt_a") ? "on" : "off");
    wchar_t value[64] = {};
    const int status = store().notify->SgnGetString(nullptr, kProperty, value, 64);
    text += ", setting " + (status == 0 ? plx::strings::to_narrow_utf8(value) : std::string("none"));
    return text;
  }
  // The state every row starts from, on a page shown afresh with the command page for `from`.
  void reset(origin from) {
    ASSERT_NO_FATAL_FAILURE(show_page(from));
    gui([&] {
      LocalStorage& s = store();
      s.install_type = 4;
      s.edition = 1;
      for (const auto& [id, product] : s.offer_manager->products()) {
        product->offered = false;
        product->state = -1;
        product->additional_arguments.clear();
      }
      *s.offer_manager->remote_offer() = plx::offering::RemoteOffer(s.offer_manager.get());
    });
    ASSERT_EQ(store().notify->SgnSetValue(nullptr, kProperty, L"before"), 0);
    if (!engine_selected(L"qis_opt_a")) run(L"app:change_component:qis_opt_a:1");
    ASSERT_TRUE(engine_selected(L"qis_opt_a"));
    clicks();
  }
};

struct command_case {
  const wchar_t* text;
  bool any_document;  // carried out from every document
  // What changes from the start ("kind 4, edition 1, clicks, own 0/-1/, partner 0/-1/, url offer 0/-1///-1,
  // option A on, setting before"): the replaced pieces.
  std::vector<std::pair<std::string, std::string>> changes;
};

const std::string kStart =
    "kind 4, edition 1, clicks, own 0/-1/, partner 0/-1/, url offer 0/-1///-1, option A on, setting before";

std::string With(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

const std::vector<command_case>& Table() {
  static const std::vector<command_case> table = {
      {L"app:uninstall_screen:Repair", true, {}},
      {L"app:uninstall_screen:change", true, {{"kind 4", "kind 3"}, {"clicks", "clicks next"}}},
      {L"app:uninstall_screen:uninstall", true, {{"kind 4", "kind 5"}, {"clicks", "clicks next"}}},
      {L"app:offer:GoogleChrome", true, {}},
      {L"app:offer:nextstep", true, {{"clicks", "clicks next"}}},
      {L"app:offer:googlechrome:1:/fast", true, {{"partner 0/-1/", "partner 1/1//fast"}}},
      {L"app:change_product:0", false, {}},
      {L"app:change_product:abc", false, {}},
      {L"app:change_product:21", false, {{"kind 4", "kind 3"}, {"edition 1", "edition 21"}, {"clicks", "clicks next"}}},
      {L"app:change_component:qis_opt_a:0", false, {{"option A on", "option A off"}}},
      {L"app:change_component:qis_cmp_kelvane:1:/silent", false, {{"own 0/-1/", "own 1/1//silent /language=de-DE"}}},
      {L"app:change_component:qis_cmp_kelvane:0:`/language=fr /quiet`", false,
       {{"own 0/-1/", "own 1/0//language=fr /quiet"}}},
      {L"app:set_property:`pxcfg://settings/Common/CommandsTestValue`:after", false, {{"setting before", "setting after"}}},
      {L"app:set_property:`pxcfg://settings/Common/CommandsTestValue`", false, {{"setting before", "setting none"}}},
      {L"app:install_from_url", false,
       {{"url offer 0/-1///-1", std::string("url offer 1/1/") + tn::k_url_offer_installer + "//silent/2"}}},
      {L"app:unknown_command:1", true, {}},
  };
  return table;
}

void RunTable(SetupCommands& test, origin from) {
  for (const command_case& c : Table()) {
    SCOPED_TRACE(plx::strings::to_narrow_utf8(c.text));
    ASSERT_NO_FATAL_FAILURE(test.reset(from));
    ASSERT_EQ(test.observed(), kStart);
    plx::log::testing::calls().clear();
    const bool known = std::wstring(c.text).find(L"unknown_command") == std::wstring::npos;
    // From the setup's page the URL offer's command still finds the box in the frame's document.
    EXPECT_EQ(test.run(c.text, from == origin::setup_page ? nullptr : L"url_offer"), known) << "handled";
    const bool carried_out = c.any_document || from != origin::other_http;
    EXPECT_EQ(test.observed(), carried_out ? With(kStart, c.changes) : kStart);
    EXPECT_EQ(plx::mervik::testing::LoggedContaining("is not carried out: the document is not trusted"),
              carried_out || !known ? 0u : 1u);
  }
}

TEST_F(SetupCommands, FromTheSetupsOwnPageEveryCommandIsCarriedOut) {
  RunTable(*this, origin::setup_page);
}

TEST_F(SetupCommands, FromTheMessagingHostOverHttpsEveryCommandIsCarriedOut) {
  RunTable(*this, origin::ipm_https);
}

TEST_F(SetupCommands, FromAnotherHostOverHttpOnlyTheChoiceTheOfferAndTheProductWindowAreCarriedOut) {
  RunTable(*this, origin::other_http);
  ASSERT_NO_FATAL_FAILURE(show_page(origin::other_http));
  plx::log::testing::calls().clear();
  EXPECT_TRUE(run(L"app:change_product:21", L"command_source"));
  EXPECT_EQ(plx::mervik::testing::Logged("The command 'change_product' of the document '" + page_url(origin::other_http) +
                                         "' is not carried out: the document is not trusted."),
            1u)
      << "the log names the document";
}

TEST_F(SetupCommands, TheProductsWindowOpensThroughTheEngineAndCloseFollowsOnlyItsYes) {
  const auto peer = start_product_ui();
  ASSERT_NO_FATAL_FAILURE(show_page(origin::other_http));
  EXPECT_TRUE(run(L"app:redirect_to_ui:DoradVavovorav:`{'route':'scan'}`", L"command_source"));
  EXPECT_EQ(peer->wait_for_shown(1).back(), R"({"route":"scan"})") << "from any document";
  EXPECT_TRUE(clicks().empty());

  peer->accept_show(false);
  EXPECT_TRUE(run(L"app:uninstall_screen:redirect_to_ui_and_close"));
  EXPECT_EQ(peer->wait_for_shown(2).back(), "{}") << "no route: the start page";
  EXPECT_TRUE(clicks().empty()) << "the product's UI did not show it";

  EXPECT_TRUE(run(L"app:redirect_to_ui:OtherProduct:`{'route':'scan'}`"));
  EXPECT_TRUE(run(L"app:uninstall_screen:passive_mode"));
  EXPECT_EQ(clicks(), std::vector<std::wstring>{L"next"});
  bool passive = false;
  gui([&] { passive = plx::mervik::GroupFlag(store().selected_groups, plx::setup_testing::k_program_part, L"qis_gen_passivemode"); });
  EXPECT_TRUE(passive);
  EXPECT_EQ(store().install_type, 3);

  peer->accept_show(true);
  ASSERT_NO_FATAL_FAILURE(show_page(origin::setup_page));
  EXPECT_TRUE(run(L"app:uninstall_screen:redirect_to_ui_and_close:`{'route':'settings'}`"));
  EXPECT_EQ(peer->wait_for_shown(3).back(), R"({"route":"settings"})") << "another product's code asked nobody";
  EXPECT_EQ(clicks(), std::vector<std::wstring>{L"close"}) << "the product's UI showed its window";
}

TEST_F(SetupCommands, TheOwnBrowsersOfferEventGoesOutOncePerProcess) {
  ASSERT_NO_FATAL_FAILURE(show_page(origin::setup_page));
  gui_events();
  for (const wchar_t* text : {L"app:change_component:qis_cmp_kelvane:1", L"app:change_component:qis_cmp_kelvane:0",
                              L"app:change_component:qis_cmp_kelvane:1"})
    EXPECT_TRUE(run(text));
  const std::vector<std::string> events = gui_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "1.13.2"), 1) << ::testing::PrintToString(events);
}

TEST(CommandOrigin, OnlyNetworkDocumentsOtherThanTheMessagingHostsOverHttpsAreUntrusted) {
  using plx::setup_commands::IpmHost;
  using plx::setup_commands::IsTrustedDocument;
  EXPECT_EQ(IpmHost(L"IPM.Dorad.test:8443/ipm/?"), L"ipm.dorad.test");
  EXPECT_EQ(IpmHost(L"[::1]:443/?"), L"[::1]");
  EXPECT_EQ(IpmHost(L""), L"");
  const struct {
    const wchar_t* url;
    bool trusted;
  } rows[] = {
      {L"", true},
      {L"res:action", true},
      {L"https://ipm.dorad.test/page", true},
      {L"HTTPS://IPM.DORAD.TEST:9443/x?y", true},
      {L"http://ipm.dorad.test/page", false},
      {L"https://other.dorad.test/page", false},
      {L"https://ipm.dorad.test.evil.test/page", false},
      {L"https://ipm.dorad.test@evil.test/page", false},
      {L"https://evil.test/?ipm.dorad.test", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(IsTrustedDocument(r.url, L"ipm.dorad.test"), r.trusted) << plx::strings::to_narrow_utf8(r.url);
  EXPECT_FALSE(IsTrustedDocument(L"https://ipm.dorad.test/", L"")) << "no messaging server: no remote trust";
}

}  // namespace
