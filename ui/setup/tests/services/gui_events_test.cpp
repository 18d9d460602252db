// The GUI analytics events on the real GUI thread, recorded by a consumer of the run's event manager that
// the setup data's SendEvent reaches: each kind's builder for the page on screen, the language dialog's third
// type numbers and screen name, the installation's own event after a successful installation's result page,
// nothing for an unknown kind or without an event manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "offers/ga_installation.h"
#include "offers/products/google_chrome.h"
#include "telemetry/events/tests/event_doubles.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::event_manager::testing::RecordedManager;
using plx::event_manager::testing::TextParam;
using plx::setup_testing::setup_gui_test;

std::string Dotted(const plx::event_manager::IEvent& event) {
  const auto t = event.GetType();
  return std::to_string(t.first) + "." + std::to_string(t.second) + "." + std::to_string(t.third);
}

// The value of an Integer parameter, -1 when absent or of another type.
std::int64_t IntegerParam(const plx::event_manager::IEvent& event, const std::wstring& name) {
  const auto found = event.GetCustomParams().find(name);
  if (found == event.GetCustomParams().end() ||
      found->second.type != plx::event_manager::CustomParamType::Integer)
    return -1;
  return found->second.int_value;
}

class GuiEventsTest : public setup_gui_test {
 protected:
  void SetUp() override {
    setup_gui_test::SetUp();
    // The event manager's module reads the machine: made once the machine is attached.
    recorded_ = std::make_unique<RecordedManager>();
    storage.SetEventManager(std::make_shared<EventManager>(recorded_->manager));
    ASSERT_TRUE(start_gui());
  }
  void TearDown() override {
    stop_gui();
    storage.SetEventManager(nullptr);
    recorded_.reset();
    setup_gui_test::TearDown();
  }
  static void show_page(std::int32_t page) {
    ASSERT_TRUE(on_gui([page] { plx::mervik::SetupGuiShowPage(page); }));
  }
  static void report(int kind, const void* argument = nullptr) {
    ASSERT_TRUE(on_gui([kind, argument] { ReportGuiEvent(kind, argument); }));
  }

  RecordedManager& recorded() { return *recorded_; }
  // What was delivered since the last call.
  std::vector<std::shared_ptr<const plx::event_manager::IEvent>> take_events() {
    auto events = recorded_->Events();
    recorded_->consumer->Clear();
    return events;
  }
  std::vector<std::string> take_types() {
    std::vector<std::string> types;
    for (const auto& event : take_events()) types.push_back(Dotted(*event));
    return types;
  }

 private:
  std::unique_ptr<RecordedManager> recorded_;
};

TEST_F(GuiEventsTest, EachKindBuildsItsEventForThePageOnScreen) {
  plx::offering::GoogleChrome chrome;
  chrome.state = 1;
  const wchar_t* component = L"qis_shl_web";
  struct kind_case {
    int kind;
    const void* argument;
    const char* type;
    const wchar_t* screen_name;      // null: the page's own name
    const wchar_t* event_category;   // "<none>" for a hit
    const wchar_t* event_label;
    std::int64_t hit_type;  // 1 a page view, 2 an event; -1 the plain screen hit carries none
  };
  const kind_case cases[] = {
      {kGuiEventPageHit, nullptr, "1.2.1", nullptr, L"<none>", L"<none>", 1},
      {kGuiEventLanguageOpened, nullptr, "1.2.2", nullptr, L"<none>", L"<none>", -1},
      {kGuiEventLanguageShown, nullptr, "1.2.3", L"langsel", L"<none>", L"<none>", 1},
      {kGuiEventLanguageLeft, nullptr, "1.2.4", nullptr, L"<none>", L"<none>", -1},
      {kGuiEventLanguageChosen, nullptr, "1.2.5", nullptr, L"<none>", L"<none>", -1},
      {kGuiEventOffer, &chrome, "1.2.6", nullptr, L"Installation Offer", L"Chrome", 2},
      {kGuiEventComponent, component, "1.2.7", nullptr, L"Components", component, 2},
      {kGuiEventComponent, nullptr, "1.2.7", nullptr, L"Components", L"", 2},
      {kGuiEventWindowClosed, nullptr, "1.2.9", nullptr, L"Setup-Wizard", L"intro", 2},
  };
  for (const std::int32_t page : {plx::mervik::kPageIntro, plx::mervik::kPageAction}) {
    show_page(page);
    EXPECT_EQ(take_types(), std::vector<std::string>{"1.2.1"}) << "showing a page reports only the frame's page hit";
    const std::wstring page_name = plx::mervik::GetGaPageName(page, storage);
    for (const kind_case& c : cases) {
      SCOPED_TRACE(testing::Message() << "page " << page << ", kind " << c.kind);
      report(c.kind, c.argument);
      const auto events = take_events();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(Dotted(*events[0]), c.type);
      EXPECT_EQ(TextParam(*events[0], L"ScreenName"), c.screen_name ? c.screen_name : page_name);
      EXPECT_EQ(TextParam(*events[0], L"EventCategory"), c.event_category);
      EXPECT_EQ(IntegerParam(*events[0], L"HitType"), c.hit_type);
      if (c.kind == kGuiEventWindowClosed)
        EXPECT_EQ(TextParam(*events[0], L"EventLabel"), page_name);
      else
        EXPECT_EQ(TextParam(*events[0], L"EventLabel"), c.event_label);
    }
  }
}

TEST_F(GuiEventsTest, TheResultPageOfASuccessfulInstallationAlsoSendsTheInstallationEvent) {
  struct result_case {
    std::int32_t install_type;
    bool failed;
    std::int32_t page;
    std::vector<std::string> types;
  };
  const result_case cases[] = {
      {1, false, plx::mervik::kPageOutro, {"1.2.1", "1.2.8"}},
      {1, true, plx::mervik::kPageOutro, {"1.2.1"}},
      {2, false, plx::mervik::kPageOutro, {"1.2.1"}},  // an update
      {1, false, plx::mervik::kPageIntro, {"1.2.1"}},
  };
  for (const result_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "install type " << c.install_type << (c.failed ? ", failed" : "") << ", page "
                                    << c.page);
    storage.install_type = c.install_type;
    storage.result_failed = c.failed;
    show_page(c.page);
    take_events();
    report(kGuiEventPageHit);
    EXPECT_EQ(take_types(), c.types);
  }
}

TEST_F(GuiEventsTest, AnUnknownKindOrNoEventManagerSendsNothing) {
  show_page(plx::mervik::kPageOutro);
  take_events();  // the frame's page hit
  report(8);
  report(-1);
  EXPECT_TRUE(take_types().empty());

  storage.SetEventManager(nullptr);
  for (const int kind : {0, 1, 2, 3, 4, 6, 7}) report(kind);
  storage.SetEventManager(std::make_shared<EventManager>(recorded().manager));
  EXPECT_TRUE(take_types().empty()) << "nothing was queued while the run had no event manager";
}

}  // namespace
