// What the progress window's page shows: its texts by edition and cookie, the body marks, the percent and
// description as the hub reports them (a percent above 100 as it is), the hub's percent at page completion,
// the buttons that follow whether cancelling is possible (one state for every window of the process), and
// the title line's focus once per process.
#include <gtest/gtest.h>

#include <string>

#include "products/identity/edition_names.h"
#include "ui/setup/tests/toaster/progress_toaster_fixture.h"

namespace {

using plx::setup_testing::progress_toaster_test;

class ProgressWndPageTest : public progress_toaster_test {};

TEST_F(ProgressWndPageTest, TheTextsFollowTheEditionAndThePromotionFollowsTheCookie) {
  struct text_case {
    std::int32_t edition;
    const wchar_t* cookie;
    bool promoted;
  };
  const text_case cases[] = {
      {1, L"", false},
      {1, L"src=ppi_12", true},
      {1, L"PPI", false},  // the mark is case-sensitive
      {16, L"ppi", true},
      {21, L"", true},  // the sister editions always show their line
      {22, L"other", true},
  };
  const std::wstring dorad_line =
      L"More than 400 million people trust Dorad with their security. We’re happy you’ve joined them. Enjoy the "
      L"free protection!";
  for (const text_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << c.edition << ", cookie \"" << c.cookie << "\"");
    storage.edition = c.edition;
    storage.cookie = c.cookie;
    ProgressWnd& toaster = show_toaster();
    const std::wstring product = plx::branding::GetProductDisplayName(c.edition, true, 1033);
    ASSERT_FALSE(product.empty());
    EXPECT_EQ(text(toaster, L"title"), product);
    EXPECT_EQ(attribute(toaster, L"body", "edition"), std::to_wstring(c.edition));
    EXPECT_EQ(attribute(toaster, L"body", "brand"), L"dorad");
    EXPECT_EQ(hidden(toaster, L"txt2"), !c.promoted);
    EXPECT_EQ(text(toaster, L"txt3"), L"Do not turn off your computer");
    if (c.edition == 21 || c.edition == 22) {
      // The sister editions' own lines, not the formatted title.
      EXPECT_EQ(text(toaster, L"txt1"), L"Installing Dorad One");
      EXPECT_EQ(text(toaster, L"txt2"), L"You’re moments away from more privacy and security.");
    } else {
      EXPECT_EQ(text(toaster, L"txt1"), L"Installing \r\n" + product + L"...");
      EXPECT_EQ(text(toaster, L"txt2"), dorad_line);
    }
    release_toaster();
  }
}

TEST_F(ProgressWndPageTest, TheButtonsCarryTheirTextsAndTheHideKindNamesItsClose) {
  struct kind_case {
    std::int32_t kind;
    const wchar_t* close;
  };
  const kind_case cases[] = {{2, L"Hide"}, {4, L"x"}};  // any other sliding kind keeps the page's own
  storage.cancelable_install = true;
  for (const kind_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    storage.progress_type = c.kind;
    ProgressWnd& toaster = show_toaster();
    EXPECT_EQ(attribute(toaster, L"body", "progress_type"), L"toaster");
    EXPECT_EQ(text(toaster, L"close"), c.close);
    EXPECT_EQ(text(toaster, L"cancel"), L"CANCEL INSTALLATION");
    EXPECT_EQ(text(toaster, L"continue"), L"Continue installing");
    release_toaster();
  }
}

TEST_F(ProgressWndPageTest, TheBarShowsTheReportedPercentAsItIsAndTheDescriptionAsItsTooltip) {
  hub->SetPosition0(60, 0);
  ProgressWnd& toaster = show_toaster();
  // Page completion takes the hub's percent before any report reaches the window.
  EXPECT_EQ(text(toaster, L"percent"), L"60%");
  EXPECT_EQ(control_value(toaster, L"progress"), 60.0);

  hub->SetDescription(L"Copying files");
  for (const std::int32_t percent : {0, 45, 100, 250}) {
    SCOPED_TRACE(testing::Message() << percent << " %");
    // As the hub's listener call, on this (the engine's) thread.
    toaster.SetProgress(hub.get(), 0, percent);
    const std::wstring shown = std::to_wstring(percent) + L"%";
    EXPECT_TRUE(eventually([&] { return text(toaster, L"percent") == shown; })) << text(toaster, L"percent");
    EXPECT_EQ(control_value(toaster, L"progress"), static_cast<double>(percent));
    EXPECT_EQ(attribute(toaster, L"progress", "tooltip"), L"Copying files");
  }
}

TEST_F(ProgressWndPageTest, CancelAndContinueShowOnlyWhileCancellingIsPossible) {
  struct cancel_case {
    bool cancelable;
    bool hub;
    bool shown_after_copy;
  };
  const cancel_case cases[] = {
      {true, true, true},
      {false, true, false},
      {true, false, false},  // without a hub nothing can be cancelled, whatever the setup data says
  };
  for (const cancel_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cancelable " << c.cancelable << ", hub " << c.hub);
    storage.cancelable_install = c.cancelable;
    storage.progress = c.hub ? hub.get() : nullptr;
    ProgressWnd& toaster = show_toaster();
    // 80dip reads back in pixels at the machine's 96 DPI.
    EXPECT_EQ(style(toaster, L"btns_div", "height"), c.cancelable ? L"80px" : L"<none>");
    EXPECT_TRUE(eventually([&] {
      return hidden(toaster, L"cancel") == !c.shown_after_copy && hidden(toaster, L"continue") == !c.shown_after_copy &&
             hidden(toaster, L"txt3") == c.shown_after_copy;
    }));
    release_toaster();
  }

  // The hub switches it while the window is open.
  storage.progress = hub.get();
  storage.cancelable_install = true;
  ProgressWnd& toaster = show_toaster();
  EXPECT_FALSE(hidden(toaster, L"cancel"));
  hub->EnableCancel(false);
  EXPECT_TRUE(eventually([&] { return hidden(toaster, L"cancel") && !hidden(toaster, L"txt3"); }));
  EXPECT_TRUE(hidden(toaster, L"continue"));
  hub->EnableCancel(true);
  EXPECT_TRUE(eventually([&] { return !hidden(toaster, L"cancel") && hidden(toaster, L"txt3"); }));
  EXPECT_FALSE(hidden(toaster, L"continue"));
}

TEST_F(ProgressWndPageTest, TwoWindowsOpenAtOnceShowTheOneProcessWidePercentAndCancelState) {
  storage.cancelable_install = true;
  ProgressWnd& old_one = show_toaster();
  ProgressWnd& new_one = show_toaster();
  hub->SetPosition0(66, 0);
  hub->EnableCancel(false);
  for (ProgressWnd* wnd : {&old_one, &new_one})
    EXPECT_TRUE(eventually([&] { return text(*wnd, L"percent") == L"66%" && hidden(*wnd, L"cancel"); }));
  // A report through one window's listener alone reaches the other's page too.
  new_one.SetProgress(hub.get(), 0, 67);
  EXPECT_TRUE(eventually([&] { return text(old_one, L"percent") == L"67%"; }));
}

TEST_F(ProgressWndPageTest, TheTitleLineGetsTheFocusOncePerProcess) {
  ProgressWnd& first = show_toaster();
  EXPECT_TRUE(eventually([&] { return (state(first, L"txt1") & STATE_FOCUS) != 0; }));
  release_toaster();

  ProgressWnd& second = show_toaster();
  // A percent reported now shows only through the second window's timer copy, the one that would focus.
  hub->SetPosition0(77, 0);
  EXPECT_TRUE(eventually([&] { return text(second, L"percent") == L"77%"; }));
  EXPECT_EQ(state(second, L"txt1") & STATE_FOCUS, 0u);
}

}  // namespace
