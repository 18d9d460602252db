// The file-open dialog as a folder picker, answered from the profile's script: the answers in turn (across
// dialog objects), a cancel for null and for a showing beyond the script, each showing recorded with its
// owner and options, and the item's display name in the caller's memory.
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/processes/processes.h"
#include "platform/shell/file_dialog.h"
#include "tests/support/machine_fixture.h"

namespace {

class FolderPicker : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["folder_picker"].append("D:\\Dorad");
    p.document["folder_picker"].append("C:\\Games\\\xC3\xBC\xF0\x9F\x98\x80");  // non-ASCII and non-BMP
    p.document["folder_picker"].append(Json::nullValue);
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    machine_test::TearDown();
  }
};

IFileDialog* make_dialog() {
  IFileDialog* dialog = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                             reinterpret_cast<void**>(&dialog)),
            S_OK);
  return dialog;
}

// Shows a new folder picker over `owner`; the picked path, or "cancel <hr>".
std::wstring pick(HWND owner) {
  IFileDialog* dialog = make_dialog();
  if (!dialog) return L"no dialog";
  FILEOPENDIALOGOPTIONS options = 0;
  EXPECT_EQ(dialog->GetOptions(&options), S_OK);
  EXPECT_EQ(dialog->SetOptions(options | FOS_PICKFOLDERS), S_OK);
  std::wstring answer;
  const HRESULT shown = dialog->Show(owner);
  IShellItem* item = nullptr;
  if (shown != S_OK) {
    answer = L"cancel " + std::to_wstring(shown);
    EXPECT_EQ(dialog->GetResult(&item), E_UNEXPECTED);
    EXPECT_EQ(item, nullptr);
  } else {
    EXPECT_EQ(dialog->GetResult(&item), S_OK);
    if (!item) {
      dialog->Release();
      return L"no item";
    }
    LPWSTR name = nullptr;
    EXPECT_EQ(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name), E_INVALIDARG);
    EXPECT_EQ(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &name), S_OK);
    answer = name ? name : L"no name";
    CoTaskMemFree(name);
    item->Release();
  }
  dialog->Release();
  return answer;
}

TEST_F(FolderPicker, ShowingsTakeTheScriptedAnswersInTurnThenCancel) {
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  const std::wstring cancelled = L"cancel " + std::to_wstring(HRESULT_FROM_WIN32(ERROR_CANCELLED));
  EXPECT_EQ(pick(owner), L"D:\\Dorad");
  EXPECT_EQ(pick(owner), L"C:\\Games\\\u00FC\U0001F600");
  EXPECT_EQ(pick(nullptr), cancelled) << "null in the script";
  EXPECT_EQ(pick(owner), cancelled) << "beyond the script nobody picks";

  const auto records = plx::platform::recorded_folder_pickers();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].process, GetCurrentProcessId());
  EXPECT_EQ(records[0].owner, 0x1234u);
  EXPECT_EQ(records[0].options, FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR | FOS_PICKFOLDERS);
  EXPECT_TRUE(records[0].picked);
  EXPECT_EQ(records[0].answer, L"D:\\Dorad");
  EXPECT_EQ(records[1].answer, L"C:\\Games\\\u00FC\U0001F600");
  EXPECT_EQ(records[2].owner, 0u);
  EXPECT_FALSE(records[2].picked);
  EXPECT_FALSE(records[3].picked);
}

TEST_F(FolderPicker, ADialogShownAgainForgetsItsEarlierPick) {
  IFileDialog* dialog = make_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Show(nullptr), S_OK);
  EXPECT_EQ(dialog->Show(nullptr), S_OK);
  EXPECT_EQ(dialog->Show(nullptr), HRESULT_FROM_WIN32(ERROR_CANCELLED));
  IShellItem* item = nullptr;
  EXPECT_EQ(dialog->GetResult(&item), E_UNEXPECTED);
  IModalWindow* modal = nullptr;
  EXPECT_EQ(dialog->QueryInterface(IID_IModalWindow, reinterpret_cast<void**>(&modal)), S_OK);
  if (modal) modal->Release();
  dialog->Release();
}

TEST(FolderPickerCreation, NeedsCom) {
  plx::testing::temp_machine machine;
  IFileDialog* dialog = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                             reinterpret_cast<void**>(&dialog)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(dialog, nullptr);
}

}  // namespace
