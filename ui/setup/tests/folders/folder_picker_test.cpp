// The folder picker over the running setup window, answered by the machine's script: a picked folder
// replaces the text, a cancel leaves it; the picker is a folder picker owned by the setup window, and a
// picked path is cut to 259 characters.
#include <string>

#include <gtest/gtest.h>

#include "platform/shell/file_dialog.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

const std::string kLongAnswer = "C:\\" + std::string(296, 'x');  // 299 characters

class FolderPickerOverSetupWindow : public plx::setup_testing::setup_gui_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = setup_gui_test::profile();
    p.document["folder_picker"].append("D:\\Dorad");
    p.document["folder_picker"].append(Json::nullValue);
    p.document["folder_picker"].append(kLongAnswer);
    return p;
  }
};

TEST_F(FolderPickerOverSetupWindow, APickReplacesTheTextAndACancelLeavesIt) {
  ASSERT_TRUE(start_gui());
  std::wstring folder = L"C:\\Program Files\\Dorad";
  bool picked = false;
  ASSERT_TRUE(on_gui([&] { picked = BrowseForFolder(folder); }));
  EXPECT_TRUE(picked);
  EXPECT_EQ(folder, L"D:\\Dorad");

  ASSERT_TRUE(on_gui([&] { picked = BrowseForFolder(folder); }));
  EXPECT_FALSE(picked);
  EXPECT_EQ(folder, L"D:\\Dorad") << "a cancel leaves the text";

  const auto records = plx::platform::recorded_folder_pickers();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.owner, reinterpret_cast<std::uintptr_t>(window_handle())) << "owned by the setup window";
    EXPECT_NE(r.options & FOS_PICKFOLDERS, 0u) << "a folder picker";
  }
}

TEST_F(FolderPickerOverSetupWindow, APickedPathIsCutTo259Characters) {
  wchar_t buffer[520] = L"unchanged";
  // Two showings of the script first: the pick and the cancel.
  EXPECT_TRUE(ShowFolderPicker(nullptr, buffer));
  EXPECT_FALSE(ShowFolderPicker(nullptr, buffer));
  EXPECT_EQ(std::wstring(buffer), L"D:\\Dorad") << "a cancel writes nothing";
  EXPECT_TRUE(ShowFolderPicker(nullptr, buffer));
  EXPECT_EQ(std::wstring(buffer), std::wstring(kLongAnswer.begin(), kLongAnswer.begin() + 259));
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "the picker undid its own COM start";
  CoUninitialize();
}

TEST_F(FolderPickerOverSetupWindow, ThePickersTextsAreInTheStringTable) {
  ASSERT_TRUE(start_gui());
  std::wstring destination;
  std::wstring select;
  ASSERT_TRUE(on_gui([&] {
    SetupApp::LoadLocalizedString(10016, destination, 0, true);
    SetupApp::LoadLocalizedString(10017, select, 0, true);
  }));
  EXPECT_EQ(destination, L"Destination");
  EXPECT_EQ(select, L"Select folder");
}

}  // namespace
