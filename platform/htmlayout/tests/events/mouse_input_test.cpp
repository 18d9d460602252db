// Real mouse input (SendInput) on a laid-out page: the setup window's road in small (a main document holding a
// frame whose page includes another), events routed to the element under the point sinking from the main root
// through the frame element and bubbling back, "handled" ending the route, built-in clicks of buttons and
// check boxes only for a press and release on the same control, disabled elements taking nothing, and enter,
// leave and hover as the mouse moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/windows/window_focus.h"
#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/tests/laid_out_view.h"

namespace {

using namespace plx::testing;

// Sends input to a page in a frame and reads back a journal with one line for each stop and phase
// of an event. The style sheets attach the shared journal as behavior J to five elements: the main
// html, main_frame, body, page and dlg_bottom. A target below dlg_bottom or page has four of them
// above it, so a full route is eight lines, four sinking and four bubbling. Tests send input, run
// the queue until it is delivered, then compare lines, clearing the journal between steps.
// Elements without an id appear by tag, as the main root does with "html".
std::string id_or_tag(HELEMENT e) {
  const std::wstring id = attribute_of(e, "id");
  return id == L"<none>" ? tag_of(e) : plx::platform::to_utf8(id);
}

// Drops the phase and handled flags before comparing, so MOUSE_DOWN with HL_SINKING is still
// "down". An empty name, as for plain moves, tells handle_mouse to leave the event out.
std::string mouse_name(UINT code) {
  switch (code & 0xFF) {
    case MOUSE_ENTER: return "enter";
    case MOUSE_LEAVE: return "leave";
    case MOUSE_DOWN: return "down";
    case MOUSE_UP: return "up";
    case MOUSE_WHEEL: return "wheel";
    default: return "";
  }
}

// Journals "where event target phase" for presses, releases, enter and leave, and clicks; takes what `takes`
// names in the same form.
class journal : public htmlayout::event_handler {
 public:
  journal() : event_handler(HANDLE_MOUSE | HANDLE_BEHAVIOR_EVENT) {}
  BOOL handle_mouse(HELEMENT e, HL_MOUSE_PARAMS& p) override {
    const std::string name = mouse_name(p.code);
    if (name.empty()) return FALSE;
    // Each stop overwrites these, so after a full route they hold what the last one saw, html
    // while bubbling. The position still refers to the target there, not to html.
    if ((p.code & 0xFF) == MOUSE_DOWN || (p.code & 0xFF) == MOUSE_WHEEL) {
      last_position = p.position;
      last_view_position = p.view_position;
      // For the wheel this field carries a signed number of steps, so it is cast to INT to keep a
      // turn toward the user negative.
      last_buttons = static_cast<INT>(p.button_state);
    }
    return note(e, name, p.target, p.code);
  }
  // Other behavior events are neither written nor taken, so the counts of lines depend on clicks
  // and state changes alone.
  BOOL handle_event(HELEMENT e, HL_BEHAVIOR_EVENT_PARAMS& p) override {
    if ((p.code & 0xFF) == BUTTON_CLICK) return note(e, "click", p.target, p.code);
    if ((p.code & 0xFF) == BUTTON_STATE_CHANGED) return note(e, "state", p.target, p.code);
    return FALSE;
  }
  // Writes the line before comparing it with takes, so the event that ends a route is the last
  // line of that route. A line has spaces in it, so an empty takes matches nothing.
  BOOL note(HELEMENT e, const std::string& name, HELEMENT target, UINT code) {
    // An event that is already handled leaves no line, so the journal shows only how far it came
    // before it was taken.
    if (code & HL_HANDLED) return FALSE;
    const std::string line =
        id_or_tag(e) + " " + name + " " + id_or_tag(target) + ((code & HL_SINKING) ? " sinking" : " bubbling");
    lines.push_back(line);
    return line == takes ? TRUE : FALSE;
  }
  std::vector<std::string> lines;
  // Matches the name between spaces anywhere in the line. The target's id also stands between
  // spaces, so an id on the page must not equal an event name such as "up" or "down".
  std::vector<std::string> of(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.find(" " + name + " ") != std::string::npos) out.push_back(l);
    return out;
  }
  std::string takes;
  // Starts outside the view, so a position that was not recorded cannot pass for the corner at (0,
  // 0).
  POINT last_position{-1, -1};
  POINT last_view_position{-1, -1};
  INT last_buttons = 0;
};

class mouse_input_test : public laid_out_view_test {
 protected:
  // This sheet reaches only the main document, so the html rule attaches the journal to the main
  // root and not to the root inside the frame. That is why routes go from main_frame straight to
  // body.
  std::string page() const override {
    return "<html><head><style>html { behavior: J } frame { display: block; width: 600px; height: 400px }"
           "#main_frame { behavior: J }</style></head><body><frame #main_frame src=\"res:setup\"></frame>"
           "</body></html>";
  }
  // The fixed sizes give each control an area of its own, so its middle is a point that hits it.
  // The span inner lies inside the button holder, for clicks whose point is on a child of the
  // control.
  std::map<std::wstring, std::string> page_resources() const override {
    return {
        {L"res:setup",
         "<html><head><style>#body, #page, #dlg_bottom { behavior: J } button { width: 80px; height: 30px }"
         "</style></head><body #body><include #page src=\"res:intro\"></include>"
         "<div #dlg_bottom><button #next>Next</button><button #close>Close</button></div></body></html>"},
        {L"res:intro",
         "<style>#cb { display: block; width: 20px; height: 20px } p { height: 30px }"
         "#name, #clk, #plain, #holder { display: block; width: 100px; height: 20px }"
         "#clk { behavior: clickable } #inner { display: block; width: 40px; height: 10px }</style>"
         "<p #para>Text</p><widget type=checkbox #cb></widget><input type=text #name><span #clk>c</span>"
         "<span #plain>p</span><button #holder><span #inner>i</span></button>"},
    };
  }
  std::map<std::string, htmlayout::event_handler*> page_behaviors() const override { return {{"J", &journal_}}; }

  // The base fixture has to run first, as the window and the main document come from it. The
  // journal is cleared last, since showing the window and loading can already bring mouse events.
  void SetUp() override {
    laid_out_view_test::SetUp();
    ASSERT_TRUE(show_and_wait());
    frame_root_ = nullptr;
    HTMLayoutGetNthChild(find(L"main_frame"), 0, &frame_root_);
    ASSERT_NE(frame_root_, nullptr);
    journal_.lines.clear();
  }
  HELEMENT in_frame(const wchar_t* id) { return by_id(frame_root_, id); }
  // Clicks the middle of the element and waits until the release reached the view.
  void click_on(HELEMENT e) {
    // Two events, press and release. A failed ASSERT leaves only this helper; the test records the
    // failure and goes on.
    ASSERT_EQ(click_element(window_, e, 1000), 2u);
    ASSERT_TRUE(wait_for_input());
  }

  // Mutable because page_behaviors is const and yet hands out a pointer through which the journal
  // is written.
  mutable journal journal_;
  HELEMENT frame_root_ = nullptr;
};

TEST_F(mouse_input_test, AClickAtNextSinksThroughTheFrameAndBubblesOnceEach) {
  click_on(in_frame(L"next"));
  const std::vector<std::string> route = {"html", "main_frame", "body", "dlg_bottom"};
  for (const char* event : {"down", "up", "click"}) {
    std::vector<std::string> expected;
    for (const std::string& at : route) expected.push_back(at + " " + event + " next sinking");
    // Walks the same stops backwards, so "html down next sinking" comes first and "html down next
    // bubbling" eighth.
    for (auto it = route.rbegin(); it != route.rend(); ++it) expected.push_back(*it + " " + event + " next bubbling");
    EXPECT_EQ(journal_.of(event), expected) << event;
  }
  // The record holds the point in the target (its border box's middle) and in the view.
  const RECT box = box_of(in_frame(L"next"));
  // For a box from (10, 50) to (90, 80) the point in the target is (40, 15) and the point in the
  // view (50, 65).
  EXPECT_EQ(journal_.last_position.x, (box.right - box.left) / 2);
  EXPECT_EQ(journal_.last_position.y, (box.bottom - box.top) / 2);
  EXPECT_EQ(journal_.last_view_position.x, (box.left + box.right) / 2);
  EXPECT_EQ(journal_.last_view_position.y, (box.top + box.bottom) / 2);
}

TEST_F(mouse_input_test, AHandlerThatTakesAnEventEndsItsRoute) {
  struct row {
    std::string takes;
    std::vector<std::string> clicks;  // the click lines that follow
  };
  // A click taken at body while sinking leaves three lines; one taken at dlg_bottom while bubbling
  // leaves four plus one. The last row takes the release at body on its way up and still expects
  // no click, so the click has to wait until the release has finished its route.
  const row rows[] = {
      {"body click next sinking", {"html click next sinking", "main_frame click next sinking", "body click next sinking"}},
      {"dlg_bottom click next bubbling",
       {"html click next sinking", "main_frame click next sinking", "body click next sinking",
        "dlg_bottom click next sinking", "dlg_bottom click next bubbling"}},
      // A press or a release a handler takes is no press or release of the button: no click.
      {"main_frame down next sinking", {}},
      {"body up next bubbling", {}},
  };
  DWORD time = 1000;
  for (const row& r : rows) {
    journal_.lines.clear();
    journal_.takes = r.takes;
    // The time grows before it is used, so the rounds run at 2000, 3000 and so on, further apart
    // than the usual double-click time of half a second.
    ASSERT_EQ(click_element(window_, in_frame(L"next"), time += 1000), 2u);
    ASSERT_TRUE(wait_for_input());
    EXPECT_EQ(journal_.of("click"), r.clicks) << r.takes;
    const std::vector<std::string> downs = journal_.of("down");
    // Fatal, because front and back must not be called on an empty vector.
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(downs.front(), "html down next sinking");
    if (r.takes.find(" down ") != std::string::npos) {
      EXPECT_EQ(downs.back(), r.takes) << "the press went no further";
    }
  }
}

TEST_F(mouse_input_test, AClickInsideTheIncludedPageSinksFromTheMainRootThroughTheFrame) {
  click_on(in_frame(L"para"));
  // The target lies in the included page, so the include element page is the fourth stop, in the
  // place dlg_bottom has for the buttons.
  EXPECT_EQ(journal_.of("down"),
            (std::vector<std::string>{"html down para sinking", "main_frame down para sinking", "body down para sinking",
                                      "page down para sinking", "page down para bubbling", "body down para bubbling",
                                      "main_frame down para bubbling", "html down para bubbling"}));
  EXPECT_TRUE(journal_.of("click").empty()) << "a paragraph is no button";
}

TEST_F(mouse_input_test, ADisabledContainerMakesTheClickReachNobody) {
  // The button itself stays untouched; disabling its container is enough to keep the click from it
  // and from the handlers above.
  ASSERT_EQ(HTMLayoutSetElementState(in_frame(L"dlg_bottom"), STATE_DISABLED, 0, TRUE), HL_OK);
  ASSERT_EQ(click_element(window_, in_frame(L"next"), 1000), 2u);
  // A later click elsewhere shows that the first one was taken in, and went nowhere.
  click_on(in_frame(L"para"));
  for (const std::string& line : journal_.lines) EXPECT_EQ(line.find(" next "), std::string::npos) << line;
  // Without this the loop above would also pass on an empty journal.
  EXPECT_FALSE(journal_.of("down").empty());
}

TEST_F(mouse_input_test, CheckBoxesToggleOnlyForAPressAndReleaseOnThemAndEditsTakeTheFocus) {
  HELEMENT cb = in_frame(L"cb");
  click_on(cb);
  EXPECT_TRUE(state_of(cb) & STATE_CHECKED);
  // The stops above the check box are html, main_frame, body and page.
  EXPECT_EQ(journal_.of("state").size(), 8u) << "state changed routed once: four sinking, four bubbling";
  EXPECT_EQ(journal_.of("click").size(), 8u);
  EXPECT_FALSE(state_of(cb) & STATE_ACTIVE) << "the press is over";
  // Pressed on the check box, released on the paragraph: no click.
  journal_.lines.clear();
  // The box is checked from the first click, so a wrong click here would show as an unchecked box
  // as well as in the journal.
  INPUT events[] = {mouse_at(screen_middle(cb), MOUSEEVENTF_LEFTDOWN, 5000),
                    mouse_at(screen_middle(in_frame(L"para")), MOUSEEVENTF_LEFTUP, 5010)};
  ASSERT_EQ(SendInput(2, events, sizeof(INPUT)), 2u);
  ASSERT_TRUE(wait_for_input());
  EXPECT_TRUE(state_of(cb) & STATE_CHECKED);
  EXPECT_TRUE(journal_.of("click").empty());
  // A click on an edit gives it the focus, and the window the keyboard (away from another window of the
  // thread that had it), so that typing reaches the edit.
  const HWND other = CreateWindowExW(0, HTMLayoutClassNameW(), L"", WS_CHILD | WS_VISIBLE, 600, 400, 5, 5, window_,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // The keyboard is moved away and the move confirmed, since otherwise the window might have had
  // it all along and the check after the click would prove nothing.
  SetFocus(other);
  ASSERT_EQ(GetFocus(), other);
  ASSERT_EQ(click_element(window_, in_frame(L"name"), 7000), 2u);
  ASSERT_TRUE(wait_for_input());
  HELEMENT focus = nullptr;
  ASSERT_EQ(HTMLayoutGetFocusElement(window_, &focus), HL_OK);
  EXPECT_EQ(focus, in_frame(L"name"));
  EXPECT_EQ(GetFocus(), window_);
  // Two characters, each a key down and a key up.
  ASSERT_EQ(type_text(L"ab"), 4u);
  // Waits for the value itself, because wait_for_input looks only at mouse messages and would not
  // notice keys still in the queue.
  ASSERT_TRUE(wait_for_gui([&] { return attribute_of(in_frame(L"name"), "value") == L"ab"; }, 10000));
}

TEST_F(mouse_input_test, MovingTheMouseTellsLeaveAndEnterAndMovesTheHover) {
  // No button flag, so this is a move alone.
  INPUT to_next = mouse_at(screen_middle(in_frame(L"next")), 0, 1000);
  ASSERT_EQ(SendInput(1, &to_next, sizeof(INPUT)), 1u);
  ASSERT_TRUE(wait_for_gui([&] { return !journal_.of("enter").empty(); }, 10000));
  EXPECT_TRUE(state_of(in_frame(L"next")) & STATE_HOVER);
  // Hover covers the ancestors too and crosses the frame: the element, its container and the frame
  // element in the main document have it together.
  EXPECT_TRUE(state_of(in_frame(L"dlg_bottom")) & STATE_HOVER);
  EXPECT_TRUE(state_of(find(L"main_frame")) & STATE_HOVER);
  journal_.lines.clear();
  INPUT to_close = mouse_at(screen_middle(in_frame(L"close")), 0, 1100);
  ASSERT_EQ(SendInput(1, &to_close, sizeof(INPUT)), 1u);
  // Waits for the whole enter route. The leave from next is told before it, so both sets of eight
  // lines are there by then.
  ASSERT_TRUE(wait_for_gui([&] { return journal_.of("enter").size() == 8; }, 10000));
  EXPECT_EQ(journal_.of("leave").size(), 8u);
  EXPECT_EQ(journal_.lines.front(), "html leave next sinking") << "leave before enter";
  EXPECT_EQ(journal_.lines.back(), "html enter close bubbling");
  EXPECT_FALSE(state_of(in_frame(L"next")) & STATE_HOVER);
  EXPECT_TRUE(state_of(in_frame(L"close")) & STATE_HOVER);
  // The container holds both buttons, so it keeps its hover while the mouse goes from one to the
  // other.
  EXPECT_TRUE(state_of(in_frame(L"dlg_bottom")) & STATE_HOVER);
}

TEST_F(mouse_input_test, APressAndReleaseClicksTheControlAroundThePoint) {
  struct row {
    const wchar_t* at;
    const char* clicked;  // the click's target, or null for no click
  };
  // The span inner is hit but its button holder is clicked. A span clicks only with the clickable
  // behavior, which clk has and plain has not.
  const row rows[] = {
      {L"next", "next"}, {L"inner", "holder"}, {L"clk", "clk"}, {L"plain", nullptr}, {L"para", nullptr}};
  DWORD time = 1000;
  for (const row& r : rows) {
    journal_.lines.clear();
    ASSERT_EQ(click_element(window_, in_frame(r.at), time += 1000), 2u);
    ASSERT_TRUE(wait_for_input());
    // Shows that the input arrived, so that an empty list of clicks below means no click rather
    // than no input.
    ASSERT_FALSE(journal_.of("up").empty()) << "the release came";
    const std::vector<std::string> clicks = journal_.of("click");
    if (!r.clicked) {
      EXPECT_TRUE(clicks.empty()) << plx::platform::to_utf8(r.at);
      continue;
    }
    ASSERT_EQ(clicks.size(), 8u) << plx::platform::to_utf8(r.at);
    EXPECT_EQ(clicks.front(), std::string("html click ") + r.clicked + " sinking");
  }
}

TEST_F(mouse_input_test, TheWheelReachesTheElementUnderTheScreenPointItTells) {
  const POINT p = screen_middle(in_frame(L"para"));
  // The turn goes in the high word of the first parameter and the screen point in the second, y
  // high and x low. For (300, 200) that is 0x00C8012C; the mask keeps a negative x from spilling
  // into y.
  HTMLayoutProcND(window_, 0x020A, static_cast<WPARAM>(static_cast<WORD>(-240)) << 16,
                  static_cast<LPARAM>((p.y << 16) | (p.x & 0xFFFF)), nullptr);
  ASSERT_EQ(journal_.of("wheel").size(), 8u);
  EXPECT_EQ(journal_.of("wheel").front(), "html wheel para sinking");
  // One notch is 120, so -240 makes -2.
  EXPECT_EQ(journal_.last_buttons, -2) << "two notches toward the user";
  const RECT box = box_of(in_frame(L"para"));
  // The message told a screen point, while the view position is compared with the element's box in
  // the window, so the view has converted it.
  EXPECT_EQ(journal_.last_view_position.x, (box.left + box.right) / 2);
}

TEST_F(mouse_input_test, APressEndsWithoutAClickWhenAnotherWindowTakesTheCapture) {
  HELEMENT cb = in_frame(L"cb");
  INPUT press = mouse_at(screen_middle(cb), MOUSEEVENTF_LEFTDOWN, 1000);
  ASSERT_EQ(SendInput(1, &press, sizeof(INPUT)), 1u);
  ASSERT_TRUE(wait_for_input());
  EXPECT_TRUE(state_of(cb) & STATE_ACTIVE);
  // The view holds the capture while the button is down, which lets it notice when another window
  // takes it.
  EXPECT_EQ(GetCapture(), window_);
  const HWND other = CreateWindowExW(0, HTMLayoutClassNameW(), L"", WS_CHILD | WS_VISIBLE, 600, 400, 5, 5, window_,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetCapture(other);
  // Checked without running the queue: the window that loses the capture is told by a sent
  // message, before SetCapture returns.
  EXPECT_FALSE(state_of(cb) & STATE_ACTIVE);
  // Given up again so that the release goes to the window under the mouse and not to the small
  // child.
  ReleaseCapture();
  INPUT release = mouse_at(screen_middle(cb), MOUSEEVENTF_LEFTUP, 1010);
  ASSERT_EQ(SendInput(1, &release, sizeof(INPUT)), 1u);
  ASSERT_TRUE(wait_for_input());
  // The release still reaches the handlers; only the click is gone.
  EXPECT_FALSE(journal_.of("up").empty());
  EXPECT_FALSE(state_of(cb) & STATE_CHECKED) << "the press ended before the release";
}

}  // namespace
