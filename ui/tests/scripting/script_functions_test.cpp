// The script functions every HTML window answers for its pages: through the page's own `assigned!` and
// `click!` statements and through script calls sent to an element of the window, as the engine routes them
// (the element's handlers first, then the window's). The test program carries the identity of a product of
// the sister brand; the sub-dialogs of "OpenDialog" are answered with `machine click`.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/environment/os_version.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/tests/support/core_fixture.h"
#include "ui/window/element_lookup.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::ui_testing::core_test;
using plx::ui_testing::core_window;
using plx::ui_testing::recording_app;

// The name serves twice: as the page to attach and as the context its arguments are stored under.
// That is why the one-argument GetArg finds "page value" on this page and not "other value", which
// SetUp stores under another context.
constexpr const wchar_t* kPage = L"IDR_HTM_SCR_PAGE";

// Resolves message ids from a table and records what it was asked.
class TableServices : public PxHostServices {
 public:
  // The id is recorded before the lookup, so `asked` also lists ids that have no entry. An unknown
  // id and id 7 both give an empty text; the caller can't tell them apart.
  std::wstring ResolveMessageUrl(std::uint32_t message_id) override {
    asked.push_back(message_id);
    const auto found = urls.find(message_id);
    return found == urls.end() ? std::wstring() : found->second;
  }
  // Id 7 is present with an empty address on purpose: it is the case of a service that is asked
  // but has no answer, where InitIPMUrl must hand back its argument.
  std::map<std::uint32_t, std::wstring> urls{{42, L"https://messages.example/42"}, {7, L""}};
  std::vector<std::uint32_t> asked;
};

// The window of the script calls: the test window core with host services, recording the elements whose
// values it is asked to save.
class ScriptedWindow : public core_window {
 public:
  using core_window::core_window;
  // Nothing is saved; the override only notes the element and the flag, as in "box false". An
  // element without an id is noted as "-".
  DWORD SaveValue(HELEMENT element, bool flag) override {
    LPCWSTR id = nullptr;
    HTMLayoutGetAttributeByName(element, "id", &id);
    saved.push_back(std::wstring(id ? id : L"-") + (flag ? L" true" : L" false"));
    return 0;
  }
  std::vector<std::wstring> saved;
};

// The condition "flag()" of the page answers `condition`.
class ConditionApp : public recording_app {
 public:
  // The text of the condition is ignored, so every condition on the page gets the same answer. One
  // use of the element is given up here, so the caller has to hand over a reference of its own
  // with each call.
  bool EvaluateCondition(const std::wstring&, HELEMENT element) override {
    if (element) HTMLayout_UnuseElement(element);
    return condition;
  }
  bool condition = true;
};

HL_VALUE Text(const wchar_t* text) { return HL_VALUE{HL_T_STRING, 0, 0.0, text}; }
HL_VALUE Int(INT value) { return HL_VALUE{HL_T_INT, value, 0.0, nullptr}; }

// The defaults describe a call that was never answered. `text` is a copy, so a test can compare it
// on its own thread after the engine's result is gone.
struct Reply {
  bool handled = false;
  UINT type = HL_T_UNDEFINED;
  std::wstring text;
  INT number = 0;
};

// Each test has two windows: the plain one of core_test and the scripted one made here. Windows
// are touched only inside on_gui. An ASSERT in such a lambda leaves the lambda and not the test,
// so the helpers then return their defaults and the test runs on with a failure recorded.
class ScriptFunctionsTest : public core_test {
 protected:
  // condition_app() casts without a check and depends on this type.
  std::unique_ptr<recording_app> make_app() override { return std::make_unique<ConditionApp>(); }

  void SetUp() override {
    // The base comes first because it sets up the application and the GUI thread that the rest
    // runs on. The version record must be dropped before the page is attached, since the page asks
    // for the system version while it loads.
    core_test::SetUp();
    // The Windows of this test's machine, not of one an earlier test read.
    plx::environment::detail::forget_version_record();
    // The fixture keeps its own share of the services, so that a test can look at `asked` while
    // the window uses them.
    services_ = std::make_shared<TableServices>();
    on_gui([&] {
      scripted_ = new ScriptedWindow(services_);
      ASSERT_TRUE(scripted_->Create(440, 20, 400, 400, L"scripted window"));
      // The same name is stored under two contexts with different values, and "only_other" under
      // the foreign one only. This shows which context a lookup used. All of it has to be in place
      // before Attach, because the page's `assigned!` statements read it as they run.
      scripted_->SetArg(L"key", L"page value", kPage);
      scripted_->SetArg(L"key", L"other value", L"other");
      scripted_->SetArg(L"only_other", L"elsewhere", L"other");
      scripted_->m_InitPageParam1 = L"first";
      scripted_->m_ContextType = L"a type";
      scripted_->m_ContextId = L"an id";
      ASSERT_EQ(scripted_->Attach(kPage, nullptr, false, nullptr), 0u);
    });
  }
  // This also has to cope with a SetUp that stopped early: the pointer may be null, or the object
  // may have no window yet. The window is destroyed before its object is deleted, both on the GUI
  // thread and before the base class takes its own things down.
  void TearDown() override {
    on_gui([&] {
      if (scripted_ && scripted_->GetSafeHwnd()) scripted_->DestroyWindow();
      delete scripted_;
      scripted_ = nullptr;
    });
    core_test::TearDown();
  }

  ScriptedWindow& scripted() { return *scripted_; }
  ConditionApp& condition_app() { return static_cast<ConditionApp&>(app()); }

  // A script call sent to the element with `id` (the root when null) of the scripted window.
  Reply Call(const char* name, std::vector<HL_VALUE> arguments, const char* id = nullptr) {
    return CallOn(scripted(), name, std::move(arguments), id);
  }
  // Sends the call as the engine would and copies the outcome out. `arguments` is held by value
  // because argv points into it, and the lambda must have finished before this method returns, as
  // it writes to `reply` by reference.
  Reply CallOn(PxHtm_Base& core, const char* name, std::vector<HL_VALUE> arguments, const char* id = nullptr) {
    Reply reply;
    on_gui([&] {
      HELEMENT element = nullptr;
      if (id) element = core.GetElementById(id);
      else HTMLayoutGetRootElement(core.GetHwnd(), &element);
      ASSERT_NE(element, nullptr);
      HL_SCRIPT_CALL_PARAMS call{};
      call.method.method = SCRIPT_CALL;
      call.name = name;
      call.argc = static_cast<UINT>(arguments.size());
      call.argv = arguments.data();
      // The result starts as undefined, so the type tells whether a handler wrote one. Handled and
      // undefined can go together: UpdateUI is answered with HL_OK and no result.
      call.result = HL_VALUE{HL_T_UNDEFINED, 0, 0.0, nullptr};
      reply.handled = HTMLayoutCallBehaviorMethod(element, &call.method) == HL_OK;
      reply.type = call.result.type;
      reply.number = call.result.int_value;
      // Copied while still on the GUI thread. A string result with a null pointer reads as an
      // empty text.
      if (call.result.type == HL_T_STRING && call.result.string_value) reply.text = call.result.string_value;
    });
    return reply;
  }
  // `absent` keeps a missing attribute apart from an empty one: "arg_only_other" holds "", while
  // "with_argument" is not there at all.
  std::wstring AttributeOf(const char* id, const char* name, const wchar_t* absent = L"(absent)") {
    std::wstring value;
    on_gui([&] {
      LPCWSTR text = nullptr;
      HTMLayoutGetAttributeByName(scripted().GetElementById(id), name, &text);
      value = text ? text : absent;
    });
    return value;
  }
  // The first element matching `selector` clicked through the engine (its `click!` runs when nobody takes
  // the click).
  void Click(LPCWSTR selector) {
    on_gui([&] {
      HELEMENT root = nullptr;
      HTMLayoutGetRootElement(scripted().GetHwnd(), &root);
      HELEMENT found = plx::ui::window::FirstSelected(root, selector);
      ASSERT_NE(found, nullptr);
      BOOL handled = FALSE;
      // Sending is synchronous, so a click whose statement opens a modal dialog comes back only
      // when that dialog has ended. `handled` is not checked, because the tests look at the
      // effects.
      ASSERT_EQ(HTMLayoutSendEvent(found, BUTTON_CLICK, found, 0, &handled), HL_OK);
    });
  }
  std::wstring InnerHtml(const char* id) {
    std::string bytes;
    on_gui([&] {
      HTMLayoutGetElementHtmlCB(
          scripted().GetElementById(id), FALSE,
          [](const BYTE* data, UINT size, LPVOID out) { static_cast<std::string*>(out)->assign(reinterpret_cast<const char*>(data), size); },
          &bytes);
    });
    return std::wstring(bytes.begin(), bytes.end());  // ASCII in these cases; see the UTF-8 case
  }

  std::shared_ptr<TableServices> services_;

 private:
  ScriptedWindow* scripted_ = nullptr;
};

// A known name with a wrong number of arguments is refused just like an unknown name. A known name
// that finds nothing is still handled and answers an empty string.
TEST_F(ScriptFunctionsTest, TheTableAnswersByExactNameAndArgumentCount) {
  struct Case {
    const char* name;
    std::vector<HL_VALUE> arguments;
    bool handled;
    UINT type;
    const wchar_t* text;  // string results
    INT number;           // integer results
  };
  // In the two-argument form of GetArg the context comes first and the name second: ("other",
  // "key") gives "other value", and ("missing", "key") gives "".
  const Case cases[] = {
      {"GetArg", {Text(L"key")}, true, HL_T_STRING, L"page value", 0},
      {"GetArg", {Text(L"other"), Text(L"key")}, true, HL_T_STRING, L"other value", 0},
      {"GetArg", {Text(L"only_other")}, true, HL_T_STRING, L"", 0},  // stored under another context only
      {"GetArg", {Text(L"missing"), Text(L"key")}, true, HL_T_STRING, L"", 0},
      {"GetArg", {}, false, HL_T_UNDEFINED, L"", 0},
      {"GetArg", {Text(L"a"), Text(L"b"), Text(L"c")}, false, HL_T_UNDEFINED, L"", 0},
      {"GetInitPageParam1", {}, true, HL_T_STRING, L"first", 0},
      {"GetInitPageParam2", {}, true, HL_T_STRING, L"", 0},
      {"GetContextType", {}, true, HL_T_STRING, L"a type", 0},
      {"GetContextID", {}, true, HL_T_STRING, L"an id", 0},
      {"IsDisabledAnimation", {}, true, HL_T_INT, L"", 0},  // 1920 x 1080, local, speed unknown
      {"IsXal", {}, true, HL_T_STRING, L"1", 0},
      {"IsXal", {Text(L"x")}, false, HL_T_UNDEFINED, L"", 0},
      {"StoreCookie", {Text(L"a"), Text(L"b"), Text(L"c"), Text(L"d")}, false, HL_T_UNDEFINED, L"", 0},
      {"OpenDialog", {Int(5)}, true, HL_T_UNDEFINED, L"", 0},  // no page name: nothing opens
      {"OpenDialog", {}, true, HL_T_UNDEFINED, L"", 0},
      {"SaveValue", {Text(L"missing")}, true, HL_T_UNDEFINED, L"", 0},
      {"UpdateUI", {}, true, HL_T_UNDEFINED, L"", 0},
      {"SendPxCommand", {}, true, HL_T_UNDEFINED, L"", 0},
      {"osversion", {}, false, HL_T_UNDEFINED, L"", 0},  // names are compared with case
      {"NoSuchFunction", {}, false, HL_T_UNDEFINED, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with " << c.arguments.size() << " arguments");
    const Reply reply = Call(c.name, c.arguments);
    EXPECT_EQ(reply.handled, c.handled);
    EXPECT_EQ(reply.type, c.type);
    // Text and number are compared only for their own result type; in the other rows those columns
    // are mere fillers.
    if (c.type == HL_T_STRING) {
      EXPECT_EQ(reply.text, c.text);
    }
    if (c.type == HL_T_INT) {
      EXPECT_EQ(reply.number, c.number);
    }
  }
  EXPECT_TRUE(scripted().commands.empty()) << "SendPxCommand without a text sends nothing";
}

// No call is made here. The attributes were written by the page itself during Attach in SetUp.
TEST_F(ScriptFunctionsTest, ThePagesAssignedStatementsReadTheirArgumentsAndTheBrand) {
  EXPECT_EQ(AttributeOf("arg_page", "value"), L"page value");
  EXPECT_EQ(AttributeOf("arg_other", "value"), L"other value");
  EXPECT_EQ(AttributeOf("arg_only_other", "value"), L"");
  EXPECT_EQ(AttributeOf("brand", "value"), L"1");
  // Not handled with an argument: the statement's value is undefined, which removes the attribute.
  EXPECT_EQ(AttributeOf("brand", "with_argument"), L"(absent)");
}

TEST_F(ScriptFunctionsTest, InitIPMUrlResolvesOnlyDecimalMessageIdsThroughTheHostServices) {
  struct Case {
    HL_VALUE argument;
    const wchar_t* result;
  };
  const Case cases[] = {
      {Text(L"42"), L"https://messages.example/42"},
      {Text(L"0042"), L"https://messages.example/42"},
      {Int(42), L"https://messages.example/42"},  // converted to its text
      {Text(L"7"), L"7"},                         // an empty answer keeps the argument
      {Text(L"4a2"), L"4a2"},
      {Text(L"-42"), L"-42"},
      {Text(L""), L""},
      {Text(L"99999999999"), L"99999999999"},  // no 32-bit id: never asked
      {Text(L"https://else.example/"), L"https://else.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.argument.type);
    const Reply reply = Call("InitIPMUrl", {c.argument});
    EXPECT_TRUE(reply.handled);
    EXPECT_EQ(reply.type, HL_T_STRING);
    EXPECT_EQ(reply.text, c.result);
  }
  // Four of the nine cases reach the services: "42", "0042" and the integer 42 all arrive as 42,
  // then comes 7. "4a2", "-42", the empty text and the address are no plain decimal numbers, and
  // 99999999999 is above 4294967295. The expected list follows the order of the table.
  on_gui([&] { EXPECT_EQ(services_->asked, (std::vector<std::uint32_t>{42, 42, 42, 7})); });
  EXPECT_FALSE(Call("InitIPMUrl", {}).handled);
}

TEST_F(ScriptFunctionsTest, InitIPMUrlWithoutHostServicesAnswersItsArgument) {
  ASSERT_EQ(attach(kPage), 0u);  // the fixture's window has none
  for (const wchar_t* text : {L"42", L"4a2", L""}) {
    const Reply reply = CallOn(window(), "InitIPMUrl", {Text(text)});
    EXPECT_TRUE(reply.handled);
    EXPECT_EQ(reply.text, text);
  }
}

TEST_F(ScriptFunctionsTest, SetHtmlReplacesTheContentOfAnElementNamedByTextButReportsNotHandled) {
  struct Case {
    std::vector<HL_VALUE> arguments;
    const wchar_t* content;
  };
  // The cases build on one another. The first one fills the box, the next four must leave that
  // content alone, and the last one empties it, so their order matters. A number is not converted
  // to text here, unlike in InitIPMUrl.
  const Case cases[] = {
      {{Text(L"box"), Text(L"<i>new</i>")}, L"<i>new</i>"},
      {{Text(L"missing"), Text(L"<i>lost</i>")}, L"<i>new</i>"},
      {{Int(5), Text(L"<i>number</i>")}, L"<i>new</i>"},
      {{Text(L"box"), Int(7)}, L"<i>new</i>"},
      {{Text(L"box")}, L"<i>new</i>"},
      {{Text(L"box"), Text(L"")}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arguments.size() << " arguments, first of type " << c.arguments[0].type);
    // The reply is the same whether or not the content changed, so only the element's HTML shows
    // what happened.
    EXPECT_FALSE(Call("SetHtml", c.arguments).handled);
    EXPECT_EQ(InnerHtml("box"), c.content);
  }
  // The text reaches the engine as UTF-8.
  EXPECT_FALSE(Call("SetHtml", {Text(L"box"), Text(L"<i>gr\u00fc\u00df</i>")}).handled);
  std::string bytes;
  // InnerHtml widened each byte to a character of its own, and narrowing restores the bytes. The
  // two letters beyond ASCII come back as two bytes each.
  for (wchar_t c : InnerHtml("box")) bytes += static_cast<char>(c);
  EXPECT_EQ(bytes, "<i>gr\xc3\xbc\xc3\x9f</i>");
}

TEST_F(ScriptFunctionsTest, SaveValueSavesTheNamedElementAndUpdateUiEvaluatesTheConditions) {
  EXPECT_TRUE(Call("SaveValue", {Text(L"box")}).handled);
  on_gui([&] { EXPECT_EQ(scripted().saved, std::vector<std::wstring>{L"box false"}); });
  const auto disabled = [&] {
    UINT state = 0;
    on_gui([&] { HTMLayoutGetElementState(scripted().GetElementById("conditional"), &state); });
    return (state & STATE_DISABLED) != 0;
  };
  // `condition` starts as true, so false comes first to force a visible change; true then shows
  // that the element is enabled again.
  for (bool condition : {false, true}) {
    on_gui([&] { condition_app().condition = condition; });
    EXPECT_TRUE(Call("UpdateUI", {}).handled);
    EXPECT_EQ(disabled(), !condition);
  }
}

TEST_F(ScriptFunctionsTest, SendPxCommandLogsTheTextAndOffersItToTheWindowBeforeTheExecutor) {
  // Earlier log calls are dropped, so that the comparison at the end sees the lines of these three
  // commands only.
  plx::log::testing::calls().clear();
  EXPECT_TRUE(Call("SendPxCommand", {Text(L"app:taken")}, "box").handled);
  on_gui([&] {
    EXPECT_EQ(scripted().commands, std::vector<std::wstring>{L"app:taken"});
    EXPECT_TRUE(app().executed.empty());
    // From here on the window still records each command but declines it, which passes it on to
    // the executor. `executed` later holds "app:declined" alone, which proves that the taken
    // command never got there.
    scripted().takes_commands = false;
  });
  EXPECT_TRUE(Call("SendPxCommand", {Text(L"app:declined")}, "box").handled);
  on_gui([&] { EXPECT_EQ(app().executed, std::vector<std::wstring>{L"app:declined"}); });
  // From the page's own click statement.
  Click(L".send");
  on_gui([&] {
    EXPECT_EQ(scripted().commands, (std::vector<std::wstring>{L"app:taken", L"app:declined", L"app:from_click"}));
  });
  std::vector<std::wstring> lines;
  // Filtered by the start of the site and by level, so that other log calls don't disturb the
  // comparison. The taken command has its line too: logging doesn't depend on who carries the
  // command out.
  for (const plx::log::testing::written_call& call : plx::log::testing::calls_snapshot())
    if (call.site.rfind("plx_ui|", 0) == 0 && call.level == plx::log::level::info) lines.push_back(call.wide);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"Handle PxCommand from HtmLayout: app:taken",
                                               L"Handle PxCommand from HtmLayout: app:declined",
                                               L"Handle PxCommand from HtmLayout: app:from_click"}));
}

// The top-level window of `thread` other than `except` that is visible, or null.
HWND VisibleWindowOf(DWORD thread, HWND except_a, HWND except_b) {
  struct Search {
    DWORD thread;
    HWND except_a, except_b, found;
  } search{thread, except_a, except_b, nullptr};
  // The callback can't capture anything, so its state travels through the LPARAM. Returning FALSE
  // ends the search at the first match; the result is read from `found`, not from what EnumWindows
  // returns.
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        // Hidden windows are passed over, as a dialog exists for a moment before it is shown.
        if (window == s->except_a || window == s->except_b || !IsWindowVisible(window)) return TRUE;
        if (GetWindowThreadProcessId(window, nullptr) != s->thread) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(ScriptFunctionsTest, OpenDialogShowsThePageModallyWithItsParameterAndAnswersItsEnd) {
  struct Case {
    const wchar_t* opener;
    const wchar_t* answer;
  };
  // Dialog template 104 is the engine module's, here the test pages module's.
  AfxSetResourceHandle(BaseResourceModule().Get());
  for (const Case& c : {Case{L".open_ok", L"OK"}, Case{L".open_cancel", L"CANCEL"}}) {
    SCOPED_TRACE(testing::Message() << "answer " << std::string(c.answer, c.answer + std::wcslen(c.answer)));
    // The handles are fetched before the helper thread starts: once the dialog is open the GUI
    // thread is busy with it, and the search must skip the two windows that were there before.
    HWND core = nullptr, other = nullptr;
    on_gui([&] {
      core = scripted().GetHwnd();
      other = window().GetHwnd();
    });
    // While the GUI thread runs the dialog's loop, a person clicks its button (whose command is the
    // parameter the opener passed).
    std::atomic<bool> clicked{false}, returned{false};
    std::string out;
    // The helper tries every 20 ms until a click succeeds, because the dialog may be visible
    // before its button can be clicked. `returned` ends the loop when the opener came back without
    // a click, or join() would wait forever. `out` needs no lock, since it is read only after the
    // join.
    std::thread person([&] {
      while (!clicked && !returned) {
        if (HWND dialog = VisibleWindowOf(gui_thread_id(), core, other)) {
          char name[32];
          std::snprintf(name, sizeof name, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(dialog)));
          if (plx::testing::run_machine_tool(std::string("click ") + name + " '#answer'", &out) == 0) {
            clicked = true;
            break;
          }
        }
        Sleep(20);
      }
    });
    Click(c.opener);
    returned = true;
    person.join();
    EXPECT_TRUE(clicked) << out;
    std::wstring answer;
    on_gui([&] {
      HELEMENT root = nullptr;
      HTMLayoutGetRootElement(scripted().GetHwnd(), &root);
      // The opener's click statement stores what OpenDialog returned in the opener's own "answer"
      // attribute, so the element is looked up again with the same selector.
      HELEMENT found = plx::ui::window::FirstSelected(root, c.opener);
      LPCWSTR text = nullptr;
      HTMLayoutGetAttributeByName(found, "answer", &text);
      answer = text ? text : L"(absent)";
    });
    EXPECT_EQ(answer, c.answer);
  }
  AfxSetResourceHandle(nullptr);
}

// One machine and what the script functions must report on it. `name` becomes the suffix of the
// test's name, so it has to be unique and made of letters and digits.
struct ProfileCase {
  const char* name;
  plx::platform::machine_profile profile;
  const wchar_t* os;
  const wchar_t* wow64;
  INT disabled_animation;
};

// An x86 process on the otherwise unchanged default machine, which makes Is64bitPlatform answer
// "1".
plx::platform::machine_profile Wow64Profile() {
  plx::platform::machine_profile p;
  p.process_architecture = L"x86";
  return p;
}

// Only the height differs from the default screen: at 1080 animation stays on, at 700
// IsDisabledAnimation answers 1.
plx::platform::machine_profile SmallScreenProfile() {
  plx::platform::machine_profile p;
  p.document["display"]["height"] = 700;
  return p;
}

class ScriptFunctionsProfileTest : public ScriptFunctionsTest, public testing::WithParamInterface<ProfileCase> {
 protected:
  // The parameter is set before the fixture is built, so each case gets its own machine and loads
  // the page on it afresh.
  plx::platform::machine_profile profile() const override { return GetParam().profile; }
};

// The system and platform answers are checked by two routes, the attributes the page wrote while
// loading and direct calls. "Win7" stands for version 6.1 or later: 6.1 and the default Windows 10
// both give it, while 6.0 gives "belowWin7". The platform answer is a text, "0" or "1", but the
// animation switch is an integer.
TEST_P(ScriptFunctionsProfileTest, TheOsThePlatformAndTheAnimationSwitchFollowTheMachine) {
  const ProfileCase& c = GetParam();
  EXPECT_EQ(AttributeOf("os", "os"), c.os);
  EXPECT_EQ(AttributeOf("os", "wow"), c.wow64);
  const Reply os = Call("OsVersion", {});
  EXPECT_TRUE(os.handled);
  EXPECT_EQ(os.text, c.os);
  const Reply wow = Call("Is64bitPlatform", {});
  EXPECT_TRUE(wow.handled);
  EXPECT_EQ(wow.text, c.wow64);
  const Reply animation = Call("IsDisabledAnimation", {});
  EXPECT_TRUE(animation.handled);
  EXPECT_EQ(animation.type, HL_T_INT);
  EXPECT_EQ(animation.number, c.disabled_animation);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ScriptFunctionsProfileTest,
    testing::Values(ProfileCase{"Windows10", {}, L"Win7", L"0", 0},
                    ProfileCase{"Windows7", plx::testing::windows_version(6, 1, 7601), L"Win7", L"0", 0},
                    ProfileCase{"Vista", plx::testing::windows_version(6, 0, 6002), L"belowWin7", L"0", 0},
                    ProfileCase{"Wow64", Wow64Profile(), L"Win7", L"1", 0},
                    ProfileCase{"SmallScreen", SmallScreenProfile(), L"Win7", L"0", 1}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

}  // namespace
