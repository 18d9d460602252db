// The behaviour base on a live page: clicks, menu-item clicks and selections become OnCommand calls and
// element command records to the element's window; "button_press"; the application-event hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/behaviors/px_behav.h"
#include "ui/tests/behaviors/behaviour_host.h"

namespace {

using plx::ui_testing::behaviour_host_test;

// Records every OnCommand and hook call; handles the ids in `handles`.
class recording_behaviour : public PxBehav {
 public:
  recording_behaviour() : PxBehav("test_behaviour", HANDLE_BEHAVIOR_EVENT | HANDLE_METHOD_CALL) {}

  struct call {
    std::wstring id;
    HELEMENT element;
    HELEMENT target;
  };
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override {
    calls.push_back({id, element, target});
    for (const std::wstring& handled : handles)
      if (handled == id) return true;
    return false;
  }
  void OnApplicationEvent203(UINT_PTR reason) override { hooks.push_back("203:" + std::to_string(reason)); }
  void OnApplicationEvent202(UINT_PTR reason) override { hooks.push_back("202:" + std::to_string(reason)); }

  std::vector<call> calls;
  std::vector<std::wstring> handles;
  std::vector<std::string> hooks;
};

const std::wstring k_long_command(3000, L'c');

class PxBehavTest : public behaviour_host_test {
 public:
  void SetUp() override {
    behaviors["test_behaviour"] = &behaviour_;
    behaviour_host_test::SetUp();
    host_ = find(L"host");
    ASSERT_NE(host_, nullptr);
  }
  std::string page() const override {
    return "<html><body><div #host style=\"behavior: test_behaviour\">"
           "<button #both px_command=\"app:do_it\">Both</button>"
           "<button name=\"named\">Named</button>"
           "<div #typed_holder><span type=\"custom\">Typed</span></div>"
           "<span px_command=\"app:only\">Only</span>"
           "<span #long px_command=\"" + std::string(k_long_command.begin(), k_long_command.end()) + "\">L</span>"
           "<span id=\"\">Empty id</span>"
           "<span .plain>Plain</span>"
           "<button #handled>Handled</button>"
           "<div #outer><button #inner>Inner</button></div>"
           "</div></body></html>";
  }

  recording_behaviour behaviour_;
  HELEMENT host_ = nullptr;
};

// Which element a click comes from, and what the window receives.
struct click_case {
  const wchar_t* selector;
  bool command_called;        // OnCommand is asked with this id
  const wchar_t* command_id;  // ... namely
  bool sent;                  // a record reaches the window
  const wchar_t* name;
  const wchar_t* command;
};

TEST_F(PxBehavTest, AClickAsksOnCommandByIdOrNameThenSendsTheElementCommandRecord) {
  const click_case cases[] = {
      {L"#both", true, L"both", true, L"both", L"app:do_it"},
      {L"button[name=named]", true, L"named", true, L"named", L"named"},
      {L"span[type=custom]", false, L"", true, L"custom", L"custom"},
      {L"span[px_command=\"app:only\"]", false, L"", true, L"app:only", L"app:only"},
      {L"span[id=\"\"]", false, L"", false, L"", L""},
      {L".plain", false, L"", false, L"", L""},
  };
  for (const click_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "element " << plx::platform::to_utf8(c.selector));
    behaviour_.calls.clear();
    commands.clear();
    HELEMENT target = select(c.selector);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(send(target, BUTTON_CLICK), c.sent) << "handled exactly when the window took the record";
    if (c.command_called) {
      ASSERT_EQ(behaviour_.calls.size(), 1u);
      EXPECT_EQ(behaviour_.calls[0].id, c.command_id);
      EXPECT_EQ(behaviour_.calls[0].element, host_) << "the behaviour's own element";
      EXPECT_EQ(behaviour_.calls[0].target, target);
    } else {
      EXPECT_TRUE(behaviour_.calls.empty());
    }
    if (!c.sent) {
      EXPECT_TRUE(commands.empty());
      continue;
    }
    ASSERT_EQ(commands.size(), 1u);
    const auto& record = commands[0];
    EXPECT_EQ(record.window, view_);
    EXPECT_EQ(record.control_id, static_cast<UINT>(plx::ui_testing::k_view_control_id));
    EXPECT_EQ(record.code, 10001u);
    EXPECT_EQ(record.wparam, 10001u);
    EXPECT_EQ(record.first_text, L"");
    EXPECT_EQ(record.name, c.name);
    EXPECT_EQ(record.command, c.command);
    EXPECT_EQ(record.extra, 0u);
    EXPECT_EQ(record.element, target);
  }
}

TEST_F(PxBehavTest, TheWindowsAnswerAndOnCommandDecideWhetherAClickIsHandled) {
  // OnCommand takes it: nothing is sent.
  behaviour_.handles = {L"handled"};
  EXPECT_TRUE(send(find(L"handled"), BUTTON_CLICK));
  EXPECT_TRUE(commands.empty());
  // A window that answers 0 leaves the click unhandled, though it got the record.
  answer = 0;
  EXPECT_FALSE(send(find(L"both"), BUTTON_CLICK));
  EXPECT_EQ(commands.size(), 1u);
}

TEST_F(PxBehavTest, MenuItemClicksAndSelectionChangesTakeTheirOwnRoads) {
  // A menu-item click asks OnCommand like a button click.
  EXPECT_TRUE(send(find(L"both"), MENU_ITEM_CLICK));
  ASSERT_EQ(behaviour_.calls.size(), 1u);
  EXPECT_EQ(behaviour_.calls[0].id, L"both");
  ASSERT_EQ(commands.size(), 1u);
  // A selection change goes to the window without asking OnCommand.
  behaviour_.calls.clear();
  commands.clear();
  behaviour_.handles = {L"both"};
  EXPECT_TRUE(send(find(L"both"), SELECT_SELECTION_CHANGED));
  EXPECT_TRUE(behaviour_.calls.empty());
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, L"app:do_it");
  // Other events are not the base's.
  commands.clear();
  EXPECT_FALSE(send(find(L"both"), BUTTON_STATE_CHANGED));
  EXPECT_TRUE(commands.empty());
}

TEST_F(PxBehavTest, ACommandTextLongerThanTheRecordIsCut) {
  ASSERT_TRUE(send(find(L"long"), BUTTON_CLICK));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, k_long_command.substr(0, 2047));
  EXPECT_EQ(commands[0].name, L"long");
}

TEST_F(PxBehavTest, ApplicationEventsOnTheOwnElementReachTheirHooks) {
  EXPECT_TRUE(send(host_, 0x202, 5));
  EXPECT_TRUE(send(host_, 0x203, 0)) << "reason 0 is handled without the hook";
  EXPECT_TRUE(send(host_, 0x203, 7));
  EXPECT_EQ(behaviour_.hooks, (std::vector<std::string>{"202:5", "203:7"}));
  // From another element they are not the behaviour's.
  EXPECT_FALSE(send(find(L"both"), 0x202, 1));
  EXPECT_EQ(behaviour_.hooks.size(), 2u);
}

// A script call on the behaviour's element; the engine's answer is true when a handler took it.
struct script_case {
  const char* name;
  std::vector<HL_VALUE> arguments;
  bool handles;               // OnCommand answers true
  bool handled;               // the call's outcome
  const wchar_t* command_id;  // null: OnCommand is not asked
  const wchar_t* target_id;   // null: the behaviour's element
};

HL_VALUE text_value(const wchar_t* text) { return HL_VALUE{HL_T_STRING, 0, 0, text}; }
HL_VALUE int_value(int value) { return HL_VALUE{HL_T_INT, value, 0, nullptr}; }

TEST_F(PxBehavTest, ButtonPressCallsOnCommandWithTheElementOrTheDescendantOfThatId) {
  const script_case cases[] = {
      {"button_press", {text_value(L"inner")}, true, true, L"inner", nullptr},
      {"button_press", {text_value(L"inner"), int_value(1)}, true, true, L"inner", L"inner"},
      {"button_press", {text_value(L"nowhere"), int_value(1)}, true, true, L"nowhere", nullptr},
      {"button_press", {text_value(L"inner")}, false, false, L"inner", nullptr},
      {"button_press", {int_value(3)}, true, false, nullptr, nullptr},
      {"button_press", {}, true, false, nullptr, nullptr},
      {"other_call", {text_value(L"inner")}, true, false, nullptr, nullptr},
  };
  for (const script_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with " << c.arguments.size() << " arguments");
    behaviour_.calls.clear();
    behaviour_.handles.clear();
    if (c.handles && c.command_id) behaviour_.handles = {c.command_id};
    if (c.handles && !c.command_id) behaviour_.handles = {L"inner", L"3", L""};
    HL_SCRIPT_CALL_PARAMS call{};
    call.method.method = SCRIPT_CALL;
    call.name = c.name;
    call.argc = static_cast<UINT>(c.arguments.size());
    call.argv = c.arguments.data();
    const HLRESULT result = HTMLayoutCallBehaviorMethod(host_, &call.method);
    EXPECT_EQ(result == HL_OK, c.handled);
    if (!c.command_id) {
      EXPECT_TRUE(behaviour_.calls.empty());
      continue;
    }
    ASSERT_EQ(behaviour_.calls.size(), 1u);
    EXPECT_EQ(behaviour_.calls[0].id, c.command_id);
    EXPECT_EQ(behaviour_.calls[0].element, host_);
    EXPECT_EQ(behaviour_.calls[0].target, c.target_id ? find(c.target_id) : host_);
  }
}

}  // namespace
