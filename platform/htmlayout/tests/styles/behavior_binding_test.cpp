// Behaviours named by the `behavior` property and the CSS-script subset: one winning declaration per
// element, names in order (blanks or commas, "~" ignored, each once), `clickable` built in; names that came
// or went after an update attached or detached; `assigned!` once and `click!` on an unhandled click, calls
// going as script calls to the element's behaviours and then the window's handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/styles/css_script.h"
#include "platform/htmlayout/tests/html_test_window.h"
#include "platform/processes/debug_output.h"

namespace {

using namespace plx::testing;

std::vector<std::string>* g_log = nullptr;

// A behaviour that writes its attach, detach and script calls to the test's log.
class recorder : public htmlayout::event_handler {
 public:
  explicit recorder(std::string name, UINT groups = HANDLE_METHOD_CALL | HANDLE_BEHAVIOR_EVENT)
      : event_handler(groups), name_(std::move(name)) {}
  void attached(HELEMENT e) override { g_log->push_back(name_ + " attached " + id(e)); }
  void detached(HELEMENT e) override { g_log->push_back(name_ + " detached " + id(e)); }
  BOOL handle_script_call(HELEMENT, HL_SCRIPT_CALL_PARAMS& p) override {
    if (std::string(p.name) != answers) return FALSE;
    p.result = {HL_T_STRING, 0, 0, L"from behaviour"};
    return TRUE;
  }
  BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS& p) override {
    return take_clicks && p.code == BUTTON_CLICK;
  }
  std::string answers = "none";
  bool take_clicks = false;

 private:
  static std::string id(HELEMENT e) { return plx::platform::to_utf8(attribute_of(e, "id")); }
  std::string name_;
};

// A view whose recorders write to the test's log.
class logged_view_test : public html_view_test {
 protected:
  void SetUp() override {
    g_log = &log_;
    html_view_test::SetUp();
  }
  void TearDown() override {
    html_view_test::TearDown();
    g_log = nullptr;
  }
  std::vector<std::string> log_;
};

class behavior_binding_test : public logged_view_test {
 protected:
  std::string page() const override {
    return "<html><style>"
           "body { behavior: Frame } #body { behavior: ~Intro }"
           ".two { behavior: A, B  ~C } .dup { behavior: A A ~A, A } .none { behavior: Unknown A }"
           "#clk { behavior: clickable }"
           "#s { assigned!: self.os = OsVersion(); self.n = 7, self.mine = Mine(), self.gone = Nobody() }"
           "#c { click!: self.clicked = Count(self.clicked, 'x') }"
           "</style><body #body><p .two #two>t</p><p .dup #dup>t</p><p .none #none>t</p>"
           "<p #clk>t</p><p #s gone=\"old\">t</p><p #c>t</p><p #plain>t</p></body></html>";
  }
  std::map<std::string, htmlayout::event_handler*> page_behaviors() const override {
    return {{"Frame", &frame_}, {"Intro", &intro_}, {"A", &a_}, {"B", &b_}, {"C", &c_}, {"Mine", &mine_}};
  }
  static BOOL CALLBACK window_proc(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
    auto* self = static_cast<behavior_binding_test*>(tag);
    if (group == HANDLE_BEHAVIOR_EVENT) {
      self->clicks += static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params)->code == BUTTON_CLICK;
      return FALSE;
    }
    auto* m = static_cast<HL_METHOD_PARAMS*>(params);
    if (group != HANDLE_METHOD_CALL || m->method != SCRIPT_CALL) return FALSE;
    auto* call = reinterpret_cast<HL_SCRIPT_CALL_PARAMS*>(m);
    const std::string name = call->name;
    if (name == "OsVersion") {
      call->result = {HL_T_STRING, 0, 0, L"10.0.19045"};
      return TRUE;
    }
    if (name == "Count") {
      // Arguments typed as written: the attribute (a string or undefined) and a string literal.
      self->count_args.push_back(call->argc == 2 ? call->argv[0].type * 10 + call->argv[1].type : 0);
      call->result = {HL_T_INT, static_cast<INT>(self->count_args.size()), 0, nullptr};
      return TRUE;
    }
    return FALSE;
  }
  void watch_window() {
    ASSERT_EQ(HTMLayoutWindowAttachEventHandler(window_, window_proc, this, HANDLE_METHOD_CALL | HANDLE_BEHAVIOR_EVENT),
              HL_OK);
  }
  std::string attaches() const {
    std::string out;
    for (const std::string& l : resources_.journal)
      if (l.rfind("attach ", 0) == 0) out += l.substr(7, l.find(' ', 7) - 7) + " ";
    return out;
  }

  mutable recorder frame_{"Frame"}, intro_{"Intro"}, a_{"A"}, b_{"B"}, c_{"C"}, mine_{"Mine"};
  std::vector<UINT> count_args;
  int clicks = 0;
};

TEST_F(behavior_binding_test, TheWinningDeclarationNamesTheBehavioursInOrder) {
  // #body beats body: Intro alone on the body; then A B C, A once, the unknown name asked and skipped.
  EXPECT_EQ(attaches(), "Intro A B C A Unknown A ");
  EXPECT_EQ(log_, (std::vector<std::string>{"Intro attached body", "A attached two", "B attached two",
                                            "C attached two", "A attached dup", "A attached none"}));
  EXPECT_TRUE(resources_.saw("attach Intro " + std::to_string(uid_of(find(L"body")))));
  // The attach notifications come before the document's loaded notification.
  const auto at = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < resources_.journal.size(); ++i)
      if (resources_.journal[i].rfind(prefix, 0) == 0) return i;
    return resources_.journal.size();
  };
  EXPECT_LT(at("attach Intro"), at("document loaded"));
  // An update without changes attaches nothing more.
  log_.clear();
  ASSERT_EQ(HTMLayoutUpdateElement(root_, TRUE), HL_OK);
  EXPECT_TRUE(log_.empty());
}

TEST_F(behavior_binding_test, AfterAnUpdateNamesThatCameAttachAndNamesThatWentDetach) {
  log_.clear();
  HELEMENT two = find(L"two");
  HELEMENT plain = find(L"plain");
  // A run-time `behavior` above the rule: B stays, A and C go, Mine comes; and a new one on a paragraph.
  ASSERT_EQ(HTMLayoutSetStyleAttribute(two, "behavior", L"Mine B"), HL_OK);
  ASSERT_EQ(HTMLayoutSetStyleAttribute(plain, "behavior", L"C"), HL_OK);
  EXPECT_TRUE(log_.empty());  // nothing before the update
  ASSERT_TRUE(HTMLayoutUpdateWindow(window_));
  EXPECT_EQ(log_, (std::vector<std::string>{"C detached two", "A detached two", "Mine attached two",
                                            "C attached plain"}));
  // A class change moves the rule's behaviour; deleting an element detaches what it has.
  log_.clear();
  HTMLayoutSetAttributeByName(find(L"dup"), "class", L"");
  ASSERT_EQ(HTMLayoutCommitUpdates(window_), HL_OK);
  EXPECT_EQ(log_, (std::vector<std::string>{"A detached dup"}));
  log_.clear();
  ASSERT_EQ(HTMLayoutDeleteElement(two), HL_OK);
  EXPECT_EQ(log_, (std::vector<std::string>{"Mine detached two", "B detached two"}));
  log_.clear();
  ASSERT_EQ(HTMLayoutUpdateElement(root_, FALSE), HL_OK);
  EXPECT_TRUE(log_.empty());
}

TEST_F(behavior_binding_test, AssignedScriptsRunOnceAndCallTheElementThenTheWindow) {
  // Loaded before the window's handler was attached: OsVersion went unanswered, so the page is reloaded.
  watch_window();
  const std::size_t debug_before = plx::platform::captured_debug_output().size();
  mine_.answers = "Mine";
  log_.clear();
  ASSERT_TRUE(load_page(window_, page()));
  root_ = root_of(window_);
  // The reload detached the old page's behaviours deepest first, then bound the new page's.
  ASSERT_GE(log_.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(log_.begin(), log_.begin() + 6),
            (std::vector<std::string>{"A detached none", "A detached dup", "C detached two", "B detached two",
                                      "A detached two", "Intro detached body"}));
  EXPECT_EQ(log_[6], "Intro attached body");
  HELEMENT s = find(L"s");
  EXPECT_EQ(attribute_of(s, "os"), L"10.0.19045");
  EXPECT_EQ(attribute_of(s, "n"), L"7");
  EXPECT_EQ(attribute_of(s, "mine"), L"<none>");  // Mine is no behaviour of #s: the window does not know it
  EXPECT_EQ(attribute_of(s, "gone"), L"<none>");  // unhandled: undefined, the attribute removed
  const std::vector<std::wstring> debug = plx::platform::captured_debug_output();
  int lines = 0;
  for (std::size_t i = debug_before; i < debug.size(); ++i) lines += debug[i].find(L"Nobody") != std::wstring::npos;
  EXPECT_EQ(lines, 1);
  // The element's behaviour answers before the window.
  HTMLayoutSetStyleAttribute(s, "behavior", L"Mine");
  HTMLayoutSetAttributeByName(s, "os", L"kept");
  ASSERT_EQ(HTMLayoutUpdateElement(s, TRUE), HL_OK);
  EXPECT_EQ(attribute_of(s, "os"), L"kept");  // not run a second time
  plx::htmlayout::run_css_script(*plx::htmlayout::element::from_handle(s), L"self.mine = Mine()");
  EXPECT_EQ(attribute_of(s, "mine"), L"from behaviour");
}

TEST_F(behavior_binding_test, ClickScriptsRunOnUnhandledClicksAndClickableClicksOnKeys) {
  watch_window();
  HELEMENT c = find(L"c");
  BOOL handled = TRUE;
  ASSERT_EQ(HTMLayoutSendEvent(c, BUTTON_CLICK, c, 0, &handled), HL_OK);
  EXPECT_FALSE(handled);
  EXPECT_EQ(attribute_of(c, "clicked"), L"1");
  ASSERT_EQ(HTMLayoutSendEvent(c, BUTTON_CLICK, c, 0, &handled), HL_OK);
  EXPECT_EQ(attribute_of(c, "clicked"), L"2");
  EXPECT_EQ(count_args, (std::vector<UINT>{HL_T_UNDEFINED * 10 + HL_T_STRING, HL_T_STRING * 10 + HL_T_STRING}));
  // A behaviour that takes the click ends the route: no script.
  HTMLayoutSetStyleAttribute(c, "behavior", L"A");
  HTMLayoutUpdateWindow(window_);
  a_.take_clicks = true;
  ASSERT_EQ(HTMLayoutSendEvent(c, BUTTON_CLICK, c, 0, &handled), HL_OK);
  EXPECT_TRUE(handled);
  EXPECT_EQ(attribute_of(c, "clicked"), L"2");
  // The built-in clickable: Enter on it clicks it.
  const int before = clicks;
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"clk")), HL_OK);
  HTMLayoutProcND(window_, WM_KEYDOWN, VK_RETURN, 0, nullptr);
  EXPECT_EQ(clicks, before + 1);
}

// A behaviour that loads a page into its element when attached: the load's own update binds the page's
// behaviours before the page's loaded notification, inside the outer update.
class frame_loader : public htmlayout::event_handler {
 public:
  frame_loader() : event_handler(HANDLE_BEHAVIOR_EVENT) {}
  void attached(HELEMENT e) override { HTMLayoutRequestElementData(e, L"res:inner", HLRT_DATA_HTML, nullptr); }
};

class nested_update_test : public logged_view_test {
 protected:
  std::string page() const override {
    return "<html><style>#fr { behavior: Loader }</style><body><frame #fr></frame></body></html>";
  }
  std::map<std::wstring, std::string> page_resources() const override {
    return {{L"res:inner", "<html><style>p { behavior: Inner }</style><body><p #inner>t</p></body></html>"}};
  }
  std::map<std::string, htmlayout::event_handler*> page_behaviors() const override {
    return {{"Loader", &loader_}, {"Inner", &inner_}};
  }
  mutable frame_loader loader_;
  mutable recorder inner_{"Inner"};
};

TEST_F(nested_update_test, ALoadStartedByAnAttachBindsItsPageBeforeItsNotifications) {
  HELEMENT frame_root = nullptr;
  HTMLayoutGetNthChild(find(L"fr"), 0, &frame_root);
  ASSERT_NE(frame_root, nullptr);
  const std::string inner_doc = std::to_string(uid_of(frame_root));
  std::vector<std::string> seen;
  for (const std::string& l : resources_.journal)
    if (l.rfind("attach", 0) == 0 || l.rfind("document", 0) == 0) seen.push_back(l.substr(0, l.rfind(' ')));
  EXPECT_EQ(seen, (std::vector<std::string>{"attach Loader", "attach Inner", "document loaded", "document complete",
                                            "document loaded", "document complete"}));
  EXPECT_TRUE(resources_.saw("document loaded " + inner_doc));
}

TEST(css_script_test, TheParserTakesTheSubsetAndRefusesTheRest) {
  using plx::htmlayout::parse_css_script;
  const wchar_t* good[] = {L"self.a = 1", L"self.a = 'x'; self.b = \"y\", F()", L"self.a = F(G(1, 'x'), self.b)",
                           L"F();;, G()", L"", L"self.a = -2.5"};
  for (const wchar_t* text : good) EXPECT_TRUE(parse_css_script(text)) << plx::platform::to_utf8(text);
  const wchar_t* bad[] = {L"self.a =", L"self = 1", L"F(", L"F(1,)", L"a.b = 1", L"1 + 2", L"self.a = 'open",
                          L"F() G()", L"self.a == 1", L"F(((1)))"};
  for (const wchar_t* text : bad) EXPECT_FALSE(parse_css_script(text)) << plx::platform::to_utf8(text);
  // Bounds: nesting, arguments and length.
  std::wstring nested;
  for (int i = 0; i < 9; ++i) nested += L"F(";
  nested += L"1" + std::wstring(9, L')');
  EXPECT_FALSE(parse_css_script(nested));
  std::wstring args = L"F(1";
  for (int i = 0; i < 20; ++i) args += L",1";
  EXPECT_FALSE(parse_css_script(args + L")"));
  EXPECT_FALSE(parse_css_script(std::wstring(5000, L';')));
}

}  // namespace
