// The components page's folder check on the machine: Enter in the folder field with a folder the check
// refuses shows the folder error with the reason's second line and keeps the page; a folder the check
// accepts goes on; typing marks the field again.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/groups/groups_page_fixture.h"

namespace {

using plx::setup_testing::open_box;

class GroupsFolder : public plx::setup_testing::groups_page_test {
 protected:
  // Enter typed by the person into the focused folder field.
  void enter_in_folder_field() {
    gui([&] { HTMLayoutSetFocusElement(window()->GetElementById(L"dest_path")); });
    ASSERT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "{ENTER}")));
  }
};

TEST_F(GroupsFolder, EnterWithARefusedFolderShowsTheFolderErrorWithItsReason) {
  std::filesystem::create_directories(machine().host_c("Full"));
  std::ofstream(machine().host_c("Full/a.txt")) << "taken";
  const struct {
    const wchar_t* folder;
    const char* second_line;
  } rows[] = {
      {L"C:", "(The path is invalid)"},
      {L"C:\\Windows\\Dorad", "(The directory cannot be used as an installation folder)"},
      {L"C:\\Full", "(The directory is not empty)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.folder)));
    std::optional<open_box> box;
    bool marked = false;
    const std::int32_t answer = show_and_wait(plx::mervik::kPageGroups, [&] {
      set_value(L"dest_path", r.folder);
      enter_in_folder_field();
      box = open_question();
      if (!box) {
        send_close_request();
        return;
      }
      EXPECT_TRUE(plx::setup_testing::press_button(*box, L"ok"));
      EXPECT_TRUE(eventually([&] { return window()->ModalDialog() == nullptr; }));
      marked = has(L"dest_path", "invalid_value");
      // The page stays: a folder the check accepts goes on.
      set_value(L"dest_path", L"C:\\Program Files\\Dorad Test");
      engine_click(L"next");
    });
    ASSERT_TRUE(box) << "no folder error";
    EXPECT_EQ(box->title, L"Error");
    EXPECT_EQ(box->text, L"Dorad cannot be installed into the folder you entered.");
    EXPECT_NE(box->text_small_html.find(r.second_line), std::string::npos) << box->text_small_html;
    EXPECT_EQ(box->buttons, (std::vector<std::wstring>{L"ok"}));
    EXPECT_TRUE(marked) << "the field is marked invalid";
    EXPECT_EQ(answer, plx::mervik::kGuiNext);
    EXPECT_EQ(storage.program_folder, L"C:\\Program Files\\Dorad Test");
  }
}

TEST_F(GroupsFolder, TypingInTheFieldChecksItAgain) {
  const struct {
    const wchar_t* folder;
    const wchar_t* typed;  // the field once the person typed "x" at its end
    bool invalid;
  } rows[] = {{L"C:", L"C:x", true}, {L"C:\\Program Files\\Type", L"C:\\Program Files\\Typex", false}};
  const std::int32_t answer = show_and_wait(plx::mervik::kPageGroups, [&] {
    EXPECT_FALSE(has(L"dest_path", "invalid_value"));
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::PrintToString(std::wstring(r.folder)));
      set_value(L"dest_path", r.folder);
      person_click(L"dest_path");
      EXPECT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "x")));
      EXPECT_TRUE(eventually([&] { return value(L"dest_path") == r.typed; }));
      EXPECT_TRUE(eventually([&] { return has(L"dest_path", "invalid_value") == r.invalid; }));
    }
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
}

TEST_F(GroupsFolder, BackStoresOnlyAValidFolderAndNeverAsks) {
  const struct {
    const wchar_t* folder;
    const wchar_t* stored;
  } rows[] = {{L"C:", L"C:\\Program Files\\Dorad Product"}, {L"C:\\Program Files\\Other", L"C:\\Program Files\\Other"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.folder)));
    storage.program_folder = L"C:\\Program Files\\Dorad Product";
    const std::int32_t answer = show_and_wait(plx::mervik::kPageGroups, [&] {
      set_value(L"dest_path", r.folder);
      engine_click(L"back");
    });
    EXPECT_EQ(answer, plx::mervik::kGuiBack);
    EXPECT_EQ(storage.program_folder, r.stored);
  }
}

class GroupsFolderPicker : public GroupsFolder {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = GroupsFolder::profile();
    p.document["folder_picker"].append("D:\\Dorad");
    p.document["folder_picker"].append(Json::Value::null);
    return p;
  }
};

TEST_F(GroupsFolderPicker, ThePickedFolderFillsTheFieldWithTheChecksMarkAndACancelLeavesBoth) {
  const std::int32_t answer = show_and_wait(plx::mervik::kPageGroups, [&] {
    EXPECT_FALSE(has(L"dest_path", "invalid_value"));
    engine_click(L"choose_path");
    EXPECT_EQ(value(L"dest_path"), L"D:\\Dorad");
    EXPECT_TRUE(has(L"dest_path", "invalid_value")) << "no fixed drive D:";
    engine_click(L"choose_path");  // cancelled
    EXPECT_EQ(value(L"dest_path"), L"D:\\Dorad");
    EXPECT_TRUE(has(L"dest_path", "invalid_value"));
    set_value(L"dest_path", L"C:\\Program Files\\Picked");
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
}

}  // namespace
