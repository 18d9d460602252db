// The progress page on the real GUI thread, fed from the engine thread (the test's) through the real progress
// hub: the percent, the sub-step's mark, the title written once, the bar and the cancel elements, the taskbar
// button's progress, the notification-area icon with its animation and its click, the window or toaster the
// page chooses, install variant 3, and what a detach leaves.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_bridge.h"
#include "engine/progress/progress_callback.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/mfc/module_states.h"
#include "ui/setup/pages/progress/px_behav_progress.h"
#include "ui/setup/pages/progress/setup_tray_icon.h"
#include "ui/setup/tests/support/setup_window_fixture.h"
#include "ui/setup/toaster/progress_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

using plx::mervik::SetupGuiShowPage;

// The test body plays the engine thread and reports to the hub, while the page lives on the GUI
// thread. Page state is therefore read inside gui(), which has finished when it returns, so locals
// captured by reference can be used right after it.
class ProgressPage : public plx::setup_testing::setup_window_test {
 protected:
  // Takes the base fixture's machine as it is and changes only the speed of time.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = setup_window_test::profile();
    p.time_scale = 5;  // the copy and animation timers tick in a moment of real time
    return p;
  }
  void SetUp() override {
    setup_window_test::SetUp();
    // The pages reach the hub through this pointer, so it must be set before the first progress
    // page is shown.
    storage.progress = &hub;
    storage.edition = 1;
    storage.install_type = 1;
    storage.progress_type = 1;  // the dialog: the window stays visible
  }

  // Shows page 6 from the engine thread (it answers at once) and answers the page's behaviour once attached.
  PxBehav_Progress* show_progress_page() {
    EXPECT_EQ(SetupGuiShowPage(plx::mervik::kPageProgress), 0);
    PxBehav_Progress* found = nullptr;
    gui([&] {
      found = dynamic_cast<PxBehav_Progress*>(app()->FindBehaviour("PxBehav_Progress"));
      // A behaviour object can outlive its page (the detach test still calls it after leaving), so
      // one that is found but not attached counts as absent.
      if (found && !found->IsAttached()) found = nullptr;
    });
    // This check is not fatal because the function returns a value; callers must test the result
    // for null before using it.
    EXPECT_NE(found, nullptr) << "the progress page's behaviour is not attached";
    return found;
  }
  // Leaves the progress page for a question page that has no page of its own (the survey's), as the window's
  // own reload shows it: nothing waits for its answer, and it drives no progress of its own.
  void leave_page() {
    // SendMessageW returns only after the window has handled the message, so the progress page is
    // already detached when this function ends and a test can change the setup data for the next
    // showing.
    EXPECT_EQ(SendMessageW(hwnd(), plx::mervik::kSetupShowPage, plx::mervik::kPageSurvey, 0), 1);
  }
  // Shows the window once, until it has its taskbar list, on another page: the progress page shown next
  // attaches with the list there.
  void show_window_with_taskbar_list() {
    show_frame_page();
    wait_for_taskbar_list();
    leave_page();
  }

  // Runs the page's copy step at once instead of waiting for its timer, so a test can compare the
  // elements right after it.
  void copy(PxBehav_Progress* page) { gui([page] { page->SyncToPage(); }); }

  // The element's control value as text (a number in decimal).
  std::wstring value_of(const wchar_t* id) {
    // Also the answer when the value cannot be read, so a failed comparison shows the reason in
    // place of an empty text.
    std::wstring text = L"<no element>";
    gui([&] {
      HELEMENT e = window()->GetElementById(id);
      HL_VALUE v{};
      if (!e || HTMLayoutControlGetValue(e, &v) != HL_OK) return;
      // Numbers become decimal text, with fractions cut off, and a null string becomes an empty
      // one. An unexpected type is named by its number and so cannot match a real value by
      // accident.
      text = v.type == HL_T_STRING ? std::wstring(v.string_value ? v.string_value : L"")
             : v.type == HL_T_INT  ? std::to_wstring(v.int_value)
             : v.type == HL_T_FLOAT ? std::to_wstring(static_cast<long>(v.float_value))
                                    : L"<type " + std::to_wstring(v.type) + L">";
    });
    return text;
  }
  // Changes the element without the page knowing. If the text is still there after the next copy,
  // the page did not write; if it is gone, the page did.
  void set_value_behind_the_page(const wchar_t* id, const wchar_t* text) {
    gui([&] {
      HL_VALUE v{};
      v.type = HL_T_STRING;
      v.string_value = text;
      HTMLayoutControlSetValue(window()->GetElementById(id), &v);
    });
  }
  // Presence is what counts: an attribute with an empty value, such as hidden="", answers true.
  bool has_attribute(const wchar_t* id, const char* name) { return attribute(id, name).has_value(); }
  // The setup data's progress mode, read on the GUI thread that writes it.
  std::int32_t start_type() {
    std::int32_t mode = 0;
    gui([&] { mode = storage.start_type; });
    return mode;
  }
  bool tray_exists() {
    bool exists = false;
    gui([&] { exists = setup_tray::Exists(); });
    return exists;
  }

  // The GUI thread's timer `id` (nullopt when it has none).
  std::optional<plx::platform::detail::queue_timer> gui_timer(UINT_PTR id) {
    // Looks only at timers that belong to the thread and not to a window, since a window's timer
    // may carry the same number. An id of 0 means that no timer was started.
    const auto queue = plx::platform::detail::thread_queue(window()->GuiThreadId());
    if (!queue || !id) return std::nullopt;
    for (const auto& t : plx::platform::detail::queue_timers(*queue))
      if (!t.window && t.id == id) return t;
    return std::nullopt;
  }

  plx::mervik::ProgressCallback hub;
};

// Follows one number along its whole way: from the hub, or from a direct call on the listener,
// through the copy step to the percent text, the bar and the taskbar button.
TEST_F(ProgressPage, ThePercentIsCappedAtAHundredOnThePageAndTheTaskbarButton) {
  show_window_with_taskbar_list();
  // False says that the report reached no listener, but the hub keeps the number: the page shown
  // next starts at 30%.
  ASSERT_EQ(hub.SetPosition0(30, 0), false);  // no page listens
  PxBehav_Progress* page = show_progress_page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(value_of(L"percent"), L"30%") << "the hub's percent is copied at the attach";
  EXPECT_EQ(taskbar_record().taskbar_state, TBPF_NORMAL);

  // The hub never reports more than its range; a listener may be told anything, and shows at most 100.
  page->SetProgress(&hub, 0, 250);
  // The hub itself still stands at 30, so the page draws the number it was told, 250 cut to 100,
  // and does not ask the hub again.
  copy(page);
  EXPECT_EQ(value_of(L"percent"), L"100%");
  EXPECT_EQ(value_of(L"progress"), L"100");
  EXPECT_EQ(attribute(L"progress", "value"), L"100");
  const auto record = taskbar_record();
  // The button shows completed out of total, so both numbers are needed to prove a full bar.
  EXPECT_EQ(record.taskbar_completed, 100u);
  EXPECT_EQ(record.taskbar_total, 100u);

  // The copy timer brings what the hub reports without being asked.
  hub.SetDescription(L"Copying files");
  // No copy() follows here. The page's own timer has to bring 64 across, hence the polling.
  hub.SetPosition0(64, 0);
  EXPECT_TRUE(eventually([&] { return value_of(L"percent") == L"64%"; }));
  EXPECT_EQ(attribute(L"progress", "tooltip"), L"Copying files");
  EXPECT_EQ(value_of(L"description"), L"Copying files");
  EXPECT_TRUE(has_attribute(L"description", "hidden")) << "the description serves only the bar's tooltip";
  ASSERT_TRUE(gui_timer(page->CopyTimer()).has_value());
  // The period in milliseconds as it was asked for; the faster clock of the test profile does not
  // alter this number.
  EXPECT_EQ(gui_timer(page->CopyTimer())->period, 150u);
}

// The page compares new values with those it last wrote. The test makes that visible by
// overwriting elements directly and looking at whether the next copy restores them.
TEST_F(ProgressPage, TheSubStepsMarkShowsUntilTheMainPercentChangesAndTheSameTitleIsWrittenOnce) {
  PxBehav_Progress* page = show_progress_page();
  ASSERT_NE(page, nullptr);
  hub.SetPosition0(20, 0);
  copy(page);
  // Only the sub-step moves, so the mark appears while the main percent stays at 20.
  hub.SetPosition1(45, 0);
  copy(page);
  EXPECT_EQ(value_of(L"progress_syncer"), L"[45%] |");
  EXPECT_EQ(value_of(L"percent"), L"20%");

  // A sub-step of 0 changes nothing: the mark stays, even when written over behind the page's back.
  set_value_behind_the_page(L"progress_syncer", L"kept");
  // A page that wrote on a report of 0 would replace the text "kept" here.
  hub.SetPosition1(0, 0);
  copy(page);
  EXPECT_EQ(value_of(L"progress_syncer"), L"kept");

  // The main percent moves on: the mark goes.
  hub.SetPosition0(21, 0);
  // The step from 20 to 21 is enough to clear the mark, whatever text stands in it.
  copy(page);
  EXPECT_EQ(value_of(L"progress_syncer"), L"");
  EXPECT_EQ(value_of(L"percent"), L"21%");

  hub.SetTitle(L"Installing");
  copy(page);
  EXPECT_EQ(value_of(L"page_title"), L"Installing");
  set_value_behind_the_page(L"page_title", L"changed behind the page");
  // The hub gets an equal title in a new call, so it is the text that decides whether the page
  // writes, not the fact that a title was reported.
  hub.SetTitle(L"Installing");
  copy(page);
  EXPECT_EQ(value_of(L"page_title"), L"changed behind the page") << "the same title is not written again";
  hub.SetTitle(L"Finishing");
  copy(page);
  EXPECT_EQ(value_of(L"page_title"), L"Finishing");
  // A null title is allowed and clears the text; it does not leave "Finishing" in place.
  hub.SetTitle(nullptr);
  copy(page);
  EXPECT_EQ(value_of(L"page_title"), L"");
}

TEST_F(ProgressPage, TheBarAndTheCancelElementsFollowTheEngineWithTheirEditionsForms) {
  const struct {
    std::int32_t edition;
    bool hides_cancel;  // 21 and 22 hide "cancel" and turn "close" invisible; the others disable and hide
  } rows[] = {{1, false}, {16, false}, {21, true}, {22, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE("edition " + std::to_string(r.edition));
    storage.edition = r.edition;
    // Set while no progress page is attached, so the hidden bar checked first below proves that
    // the page applies the hub's state at the attach and not only on later changes.
    hub.ShowProgress(false);
    hub.EnableCancel(true);
    PxBehav_Progress* page = show_progress_page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(has_attribute(L"progress_div", "hidden"));
    hub.ShowProgress(true);
    copy(page);
    EXPECT_FALSE(has_attribute(L"progress_div", "hidden"));

    hub.EnableCancel(false);
    copy(page);
    // The two forms exclude each other, so each branch also checks that the other form's
    // attributes are absent.
    if (r.hides_cancel) {
      EXPECT_TRUE(has_attribute(L"cancel", "hidden"));
      EXPECT_FALSE(has_attribute(L"cancel", "disabled"));
      // An element made invisible by its visibility style keeps its place in the layout, unlike
      // one with the hidden attribute, so the two are checked separately.
      EXPECT_EQ(style(L"close", "visibility"), L"hidden");
      EXPECT_FALSE(has_attribute(L"close", "hidden"));
    } else {
      EXPECT_TRUE(has_attribute(L"cancel", "disabled"));
      EXPECT_FALSE(has_attribute(L"cancel", "hidden"));
      EXPECT_TRUE(has_attribute(L"close", "hidden"));
    }
    // Switches both settings back; the checks after it require every trace of either form to be
    // gone.
    hub.EnableCancel(true);
    hub.ShowProgress(false);
    copy(page);
    EXPECT_TRUE(has_attribute(L"progress_div", "hidden"));
    EXPECT_FALSE(has_attribute(L"cancel", "disabled"));
    EXPECT_FALSE(has_attribute(L"cancel", "hidden"));
    EXPECT_FALSE(has_attribute(L"close", "hidden"));
    if (r.hides_cancel) {
      EXPECT_EQ(style(L"close", "visibility"), L"visible");
    }
    // The next row needs a newly attached page, since it runs with another edition.
    leave_page();
  }
}

// For edition 1 the title follows the install type, from 1800 for type 1 to 1804 for type 5.
// Editions 21 and 22 use 2606 with a second title: 2611 at finishing stage 0, and 2612 at stages 2
// and 3.
TEST_F(ProgressPage, TheTitleNamesTheOperation) {
  const struct {
    std::int32_t install_type, edition, finishing_stage;
    const wchar_t* title_ids;
    // No value means that the second title's element must have no IDS attribute.
    std::optional<std::wstring> second_ids;
  } rows[] = {
      {1, 1, 0, L"1800", std::nullopt},  {2, 1, 0, L"1801", std::nullopt}, {3, 1, 0, L"1802", std::nullopt},
      {4, 1, 0, L"1803", std::nullopt},  {5, 1, 0, L"1804", std::nullopt}, {1, 21, 0, L"2606", L"2611"},
      {1, 22, 2, L"2606", L"2612"},      {1, 21, 3, L"2606", L"2612"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.install_type) + "/" + std::to_string(r.edition) + "/" +
                 std::to_string(r.finishing_stage));
    // All three are set before the page is shown, because the titles are checked as the attach
    // leaves them.
    storage.install_type = r.install_type;
    storage.edition = r.edition;
    storage.finishing_stage = r.finishing_stage;
    ASSERT_NE(show_progress_page(), nullptr);
    EXPECT_EQ(attribute(L"page_title", "IDS"), r.title_ids);
    EXPECT_EQ(attribute(L"page_title_2", "IDS"), r.second_ids);
    leave_page();
  }
}

// The RT_ICON resources of the 16 frames in the setup's resource module.
std::vector<WORD> frame_resources() {
  // Gives one resource number for each frame, in frame order, so that an icon seen in the
  // notification area can be traced back to its frame. A frame that cannot be loaded or described
  // gives 0.
  std::vector<WORD> out;
  for (int i = 0; i < setup_tray::kFrameCount; ++i) {
    // An icon group can hold images of several sizes, each a resource with its own number, so the
    // small-icon size is requested to get the image that fits the notification area.
    const HANDLE icon = LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(setup_tray::kFirstFrameIcon + i),
                                   IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
    plx::platform::icon_facts facts;
    out.push_back(icon && plx::platform::describe_icon(static_cast<HICON>(icon), facts) ? facts.resource : 0);
    // LoadImageW without the shared flag hands the icon to the caller, who must destroy it.
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
  return out;
}

std::optional<plx::platform::tray_icon> setup_icon() {
  // The list covers the whole session, so both the process and the icon's id have to match. No
  // value means that the setup has no icon there.
  for (const auto& icon : plx::platform::session_tray_icons())
    if (icon.pid == GetCurrentProcessId() && icon.id == setup_tray::kIconId) return icon;
  return std::nullopt;
}

TEST_F(ProgressPage, TheTrayIconAnimatesItsFramesBackAndForthEveryHundredMilliseconds) {
  // 4 is the tray mode; it has to be set before the page is shown for the icon to appear.
  storage.start_type = 4;
  ASSERT_NE(show_progress_page(), nullptr);
  std::optional<plx::platform::tray_icon> icon = setup_icon();
  ASSERT_TRUE(icon.has_value()) << "no icon in the notification area";
  EXPECT_EQ(icon->window, reinterpret_cast<std::uintptr_t>(hwnd()));
  EXPECT_EQ(icon->callback_message, 13002u);
  EXPECT_EQ(icon->tip, L"Dorad Free Antivirus is being installed");
  EXPECT_FALSE(IsWindowVisible(hwnd()) && storage.start_type == 3) << "the icon shows instead of the window";
  EXPECT_EQ(storage.start_type, 4);

  UINT_PTR timer = 0;
  gui([&] { timer = setup_tray::TimerId(); });
  const auto animation = gui_timer(timer);
  ASSERT_TRUE(animation.has_value());
  EXPECT_EQ(animation->period, 100u);
  // Frame 0 is where a new icon starts, so any other frame proves that the timer has run at least
  // once.
  EXPECT_TRUE(eventually([] {
    int frame = 0;
    return on_gui([&] { frame = setup_tray::CurrentFrame(); }) && frame != 0;
  })) << "the animation runs";

  // A fresh icon, stepped by hand within one GUI call (no tick comes between): 1 … 15 … 0 … 1.
  const std::vector<WORD> resources = frame_resources();
  // Unless the frames differ, a resource number would not tell which frame is shown, and the
  // comparison at the end would prove little.
  ASSERT_EQ(std::set<WORD>(resources.begin(), resources.end()).size(), 16u) << "16 distinct frames";
  std::vector<int> frames;
  std::vector<WORD> shown;
  gui([&] {
    // Making the icon anew puts it back to frame 0, whatever frame the running timer had reached.
    setup_tray::Remove();
    ASSERT_TRUE(setup_tray::Create(hwnd()));
    frames.push_back(setup_tray::CurrentFrame());
    shown.push_back(setup_icon()->icon_resource);
    // 31 steps give 32 entries with the starting frame: 15 up to frame 15, 15 down to frame 0, and
    // one more to frame 1 to show that the cycle starts over.
    for (int i = 0; i < 31; ++i) {
      // The timer's id is read again in each round because the icon made above has its own timer.
      setup_tray::TimerProc(nullptr, WM_TIMER, setup_tray::TimerId(), 0);
      frames.push_back(setup_tray::CurrentFrame());
      shown.push_back(setup_icon()->icon_resource);
    }
  });
  std::vector<int> expected;
  for (int f = 0; f <= 15; ++f) expected.push_back(f);
  // Starts at 14 because the turning frame 15 is shown once, not twice; for the same reason 1
  // follows 0 at the end.
  for (int f = 14; f >= 0; --f) expected.push_back(f);
  expected.push_back(1);
  EXPECT_EQ(frames, expected);
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown[i], resources[expected[i]]) << "step " << i;

  // The tip is in the setup's language.
  gui([&] {
    storage.language = 1031;
    // The tip is checked on an icon created after the language change, not on the one already
    // showing.
    setup_tray::Remove();
    ASSERT_TRUE(setup_tray::Create(hwnd()));
  });
  ASSERT_TRUE(setup_icon().has_value());
  EXPECT_EQ(setup_icon()->tip, L"Dorad Free Antivirus wird installiert");
}

TEST_F(ProgressPage, AClickOnTheTrayIconRemovesItAndBringsTheWindowOrTheToaster) {
  const struct {
    std::int32_t progress_type;
    // What the click must bring: the window for progress type 1, the toaster for type 2.
    bool window_shown;
  } rows[] = {{1, true}, {2, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE("window kind " + std::to_string(r.progress_type));
    storage.start_type = 4;
    storage.progress_type = r.progress_type;
    PxBehav_Progress* page = show_progress_page();
    ASSERT_NE(page, nullptr);
    // Hidden first, so that a visible window afterwards can only come from the click.
    gui([] { ShowWindow(window_handle(), SW_HIDE); });
    ASSERT_TRUE(setup_icon().has_value());

    // Another button, or another icon's click, leaves it.
    PostMessageW(hwnd(), setup_tray::kCallbackMessage, setup_tray::kIconId, WM_RBUTTONDOWN);
    // The message carries the icon's id first and the mouse message second; both must match for
    // the click to count.
    PostMessageW(hwnd(), setup_tray::kCallbackMessage, setup_tray::kIconId + 1, WM_LBUTTONDOWN);
    PostMessageW(hwnd(), setup_tray::kCallbackMessage, setup_tray::kIconId, WM_LBUTTONDOWN);
    // Posting returns at once, so the change from tray mode 4 to 3 has to be waited for.
    ASSERT_TRUE(eventually([&] { return start_type() == 3; })) << "the page was not told";
    EXPECT_FALSE(setup_icon().has_value());
    // The system's list and the setup's own record are both checked, as one could be cleared
    // without the other.
    EXPECT_FALSE(tray_exists());
    EXPECT_EQ(IsWindowVisible(hwnd()) != FALSE, r.window_shown);
    ProgressWnd* toaster = nullptr;
    gui([&] { toaster = page->Toaster(); });
    EXPECT_EQ(toaster != nullptr, !r.window_shown);
    if (toaster) {
      EXPECT_TRUE(IsWindowVisible(toaster->GetHwnd()));
    }
    leave_page();
  }
}

TEST_F(ProgressPage, MinimizeHidesTheWindowAndOpensTheToaster) {
  PxBehav_Progress* page = show_progress_page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(IsWindowVisible(hwnd()));
  gui([] {
    HELEMENT minimize = window()->GetElementById(L"minimize");
    ASSERT_NE(minimize, nullptr);
    // The click is posted and handled after this GUI call has ended, hence the polling for the
    // toaster.
    HTMLayoutPostEvent(minimize, BUTTON_CLICK, minimize, 0);
  });
  ASSERT_TRUE(eventually([&] {
    ProgressWnd* toaster = nullptr;
    gui([&] { toaster = page->Toaster(); });
    return toaster != nullptr;
  }));
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  // The choice is stored as well: progress type 1 from SetUp has become 2, the toaster.
  EXPECT_EQ(storage.progress_type, 2);
  EXPECT_EQ(start_type(), 3);
}

TEST_F(ProgressPage, InstallVariantThreeHidesTheWindowAtTheFirstCopyAndTheIconAtTheNextStep) {
  storage.start_type = 4;
  PxBehav_Progress* page = show_progress_page();
  ASSERT_NE(page, nullptr);
  // The tray mode may have left the window hidden, so it is shown here to make the later hiding
  // observable.
  gui([] { ShowWindow(window_handle(), SW_SHOW); });
  // One GUI call, so that no tick of either timer comes between the steps.
  bool visible_after_copy = true, icon_after_copy = false, icon_after_step = true;
  // These locals start with the opposite of what is expected, such as 0 where 2 must come, so a
  // GUI call that did nothing could not pass.
  std::int32_t mode_after_copy = 0;
  gui([&] {
    // Set only after the attach, so the copy on the next line is the first to see stage 3. It
    // hides the window and changes the mode from 4 to 2, but leaves the icon for the icon's own
    // timer to remove.
    storage.finishing_stage = 3;
    page->SyncToPage();
    visible_after_copy = IsWindowVisible(hwnd()) != FALSE;
    mode_after_copy = storage.start_type;
    icon_after_copy = setup_tray::Exists();
    setup_tray::TimerProc(nullptr, WM_TIMER, setup_tray::TimerId(), 0);
    icon_after_step = setup_tray::Exists();
  });
  EXPECT_FALSE(visible_after_copy);
  EXPECT_EQ(mode_after_copy, 2);
  EXPECT_TRUE(icon_after_copy);
  EXPECT_FALSE(icon_after_step);
  EXPECT_FALSE(setup_icon().has_value());
  EXPECT_EQ(start_type(), 2);
}

TEST_F(ProgressPage, InstallVariantThreeShownInTheTrayModeOpensNoToaster) {
  storage.finishing_stage = 3;
  storage.start_type = 4;
  // Type 2 would normally bring the toaster, so its absence shows that stage 3 takes precedence.
  storage.progress_type = 2;
  PxBehav_Progress* page = show_progress_page();
  ASSERT_NE(page, nullptr);
  ProgressWnd* toaster = nullptr;
  gui([&] { toaster = page->Toaster(); });
  EXPECT_EQ(toaster, nullptr) << "the copy at the attach hid the progress; it must stay hidden";
  // No step is made by hand here; the icon goes at its timer's next tick, so the test has to wait
  // for it.
  EXPECT_TRUE(eventually([&] { return !tray_exists(); })) << "the icon's next step removes it";
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_EQ(start_type(), 2);
}

TEST_F(ProgressPage, ADetachedPageLeavesTheHubTheTaskbarButtonAndItsTimers) {
  show_window_with_taskbar_list();
  storage.start_type = 4;
  PxBehav_Progress* page = show_progress_page();
  ASSERT_NE(page, nullptr);
  hub.SetPosition0(50, 0);
  copy(page);
  ASSERT_EQ(taskbar_record().taskbar_completed, 50u);
  UINT_PTR copy_timer = 0, tray_timer = 0;
  gui([&] {
    // Both timer ids are read while the page is attached, because they are needed after the detach
    // to look for timers left running.
    copy_timer = page->CopyTimer();
    tray_timer = setup_tray::TimerId();
  });
  ASSERT_TRUE(gui_timer(copy_timer).has_value());
  ASSERT_TRUE(gui_timer(tray_timer).has_value());

  leave_page();
  bool attached = true;
  gui([&] { attached = page->IsAttached(); });
  ASSERT_FALSE(attached);
  // Adding succeeds only if the page is not in the hub's list, which proves that the detach
  // removed it. The next line takes it out again so that the hub keeps no pointer to it.
  EXPECT_TRUE(hub.AddListener(page)) << "the page was still listening";
  EXPECT_TRUE(hub.RemoveListener(page));
  EXPECT_EQ(taskbar_record().taskbar_state, TBPF_NOPROGRESS);
  EXPECT_FALSE(gui_timer(copy_timer).has_value());
  EXPECT_FALSE(gui_timer(tray_timer).has_value());
  EXPECT_FALSE(setup_icon().has_value());
}

// A frame of the window's own document (no page has one yet) sized from the loaded document's body.
TEST_F(ProgressPage, ALoadedFramesDocumentSizesTheInstallFrame) {
  const struct {
    const char* what;
    std::int32_t install_type;
    std::uint16_t language;
    const wchar_t* width;   // the body's attributes (null: absent)
    const wchar_t* height;
    // Decides whether the page is told the frame's own document or an id that belongs to no
    // element of the row.
    bool same_uid;
    // An empty margin-top means that the page left the frame alone, while 0px means that it looked
    // at the size and could not use it. "300px" counts as no number and ends like an absent width.
    std::vector<std::pair<const char*, std::wstring>> styles;  // of "install_frame" afterwards
  } rows[] = {
      {"sized", 1, 1033, L"300", L"200", true,
       {{"width", L"300px"}, {"height", L"200px"}, {"margin-top", L"50%"}, {"margin-left", L"50%"}, {"margin-right", L""}}},
      {"sized, right to left", 1, 1037, L"300", L"200", true,
       {{"width", L"300px"}, {"margin-right", L"50%"}, {"margin-left", L""}}},
      {"no size", 1, 1033, nullptr, L"200", true, {{"width", L""}, {"margin-top", L"0px"}}},
      {"a size that is no number", 1, 1033, L"300px", L"200", true, {{"width", L""}, {"margin-top", L"0px"}}},
      {"another document", 1, 1033, L"300", L"200", false, {{"width", L""}, {"margin-top", L""}}},
      {"not an installation", 2, 1033, L"300", L"200", true, {{"width", L""}, {"margin-top", L""}}},
  };
  // One page serves all rows; what changes between them is the setup data and the elements built
  // for each row.
  PxBehav_Progress* page = show_progress_page();
  ASSERT_NE(page, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gui([&] {
      storage.install_type = r.install_type;
      storage.language = r.language;
      HELEMENT root = nullptr;
      ASSERT_EQ(HTMLayoutGetRootElement(hwnd(), &root), HL_OK);
      HELEMENT frame = nullptr, document = nullptr, body = nullptr, div = nullptr;
      HTMLayoutCreateElement("div", nullptr, &frame);
      HTMLayoutSetAttributeByName(frame, "id", L"install_frame");
      HTMLayoutCreateElement("div", nullptr, &document);
      HTMLayoutCreateElement("body", nullptr, &body);
      // A null width or height leaves the attribute off, which differs from giving it an empty
      // value.
      if (r.width) HTMLayoutSetAttributeByName(body, "initial_width", r.width);
      if (r.height) HTMLayoutSetAttributeByName(body, "initial_height", r.height);
      HTMLayoutCreateElement("div", nullptr, &div);
      HTMLayoutSetAttributeByName(div, "id", L"install_frame_div");
      HTMLayoutSetAttributeByName(div, "hidden", L"");
      // Builds the tree from the outside in: the frame in the root, the document in the frame, the
      // body in the document. The separate hidden area goes beside the frame.
      ASSERT_EQ(HTMLayoutInsertElement(frame, root, 0), HL_OK);
      ASSERT_EQ(HTMLayoutInsertElement(document, frame, 0), HL_OK);
      ASSERT_EQ(HTMLayoutInsertElement(body, document, 0), HL_OK);
      ASSERT_EQ(HTMLayoutInsertElement(div, root, 1), HL_OK);
      const UINT uid = plx::ui::window::UidOf(document);
      // The call is made by hand on the GUI thread, so its effect can be read at once. Adding 1000
      // gives an id other than that of the frame's document.
      page->OnDocumentLoaded(r.same_uid ? uid : uid + 1000, hwnd());
      for (const auto& [name, expected] : r.styles) {
        // Stays empty if the style is not set, which is what the rows with an empty expected text
        // rely on.
        std::wstring got;
        HTMLayoutGetStyleAttribute(
            frame, name, [](LPCWSTR text, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(text, length); },
            &got);
        EXPECT_EQ(got, expected) << name;
      }
      LPCWSTR hidden = nullptr;
      // Checked in all rows: the area must be shown even where the frame is not sized.
      EXPECT_FALSE(HTMLayoutGetAttributeByName(div, "hidden", &hidden) == HL_OK && hidden) << "the frame's area shows";
      // The next row builds elements with the same ids, so these must be gone or a lookup could
      // find the old ones.
      HTMLayoutDeleteElement(div);
      HTMLayoutDeleteElement(frame);
    });
  }
}

}  // namespace
