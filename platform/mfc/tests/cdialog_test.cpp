// Framework dialogs: DoModal reads its template from the resource handle, disables its owner while its loop
// runs, hands keys to the dialog manager through PreTranslateMessage (Enter and Esc reach OnOK and
// OnCancel), and returns EndDialog's value; a missing template gives −1; Create makes a modeless dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/tests/dialogs/dialog_test_support.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/mfc/afxwin.h"
#include "platform/modules/tests/modules/pe_writer.h"

namespace {

using namespace plx::testing;

constexpr UINT k_page = 104;
constexpr UINT k_end_with = WM_APP + 7;  // ends the dialog with wParam

// The two flags start at the opposite of what the first test expects, so a run in which no handler
// reached note_inside fails the checks instead of passing on defaults.
struct dialog_record {
  std::vector<std::string> seen;
  bool owner_enabled_inside = true;
  bool visible_inside = false;
  HWND window = nullptr;
};
// Set to the fixture's record_ in SetUp and to null in TearDown. The dialog's methods use it
// without a check, so a CPageDialog may get messages only in between.
dialog_record* g = nullptr;

class CPageDialog : public CDialog {
 public:
  CPageDialog(CWnd* parent, UINT first_message, WPARAM first_wparam)
      : CDialog(k_page, parent), first_message_(first_message), first_wparam_(first_wparam) {}
  bool end_in_init = false;

  BOOL OnInitDialog() override {
    g->seen.push_back("init");
    // Kept because m_hWnd is null again after DoModal, while the tests still have to ask whether
    // this window exists.
    g->window = m_hWnd;
    CDialog::OnInitDialog();
    if (end_in_init) {
      EndDialog(3);
      return TRUE;
    }
    // What the loop gets first, as the user's key or a command would come.
    if (first_message_) PostMessage(first_message_, first_wparam_, 0);
    return TRUE;
  }

 protected:
  // The state is noted before the base's OnOK, because that call ends the dialog and the sample
  // must show it still running.
  void OnOK() override {
    note_inside("ok");
    CDialog::OnOK();
  }
  void OnCancel() override {
    note_inside("cancel");
    CDialog::OnCancel();
  }
  // wParam travels through to DoModal's result: 77 is noted as "end 77" and returned as 77.
  LRESULT OnEndWith(WPARAM w, LPARAM) {
    note_inside("end " + std::to_string(w));
    EndDialog(static_cast<int>(w));
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  void note_inside(const std::string& what) {
    g->seen.push_back(what);
    g->owner_enabled_inside = m_pParentWnd && ::IsWindowEnabled(m_pParentWnd->m_hWnd);
    g->visible_inside = IsWindowVisible();
  }
  UINT first_message_;
  WPARAM first_wparam_;
};

BEGIN_MESSAGE_MAP(CPageDialog, CDialog)
ON_MESSAGE(k_end_with, &CPageDialog::OnEndWith)
END_MESSAGE_MAP()

class cdialog_test : public window_test {
 protected:
  // Puts the one template, number 104, into a library of its own and makes that library the
  // resource handle, so a dialog has to find it through that handle.
  void SetUp() override {
    window_test::SetUp();
    g = &record_;
    template_fields f;
    f.style |= DS_CENTER;
    plx::rc::resource page{plx::rc::resource_id::of(5), plx::rc::resource_id::of(static_cast<std::uint16_t>(k_page)),
                           0x409, template_bytes(f).bytes()};
    write_file(machine().host_c("Program Files\\Test\\Pages.dll"), build_pe({page}, true).bytes);
    module_ = LoadLibraryExW(L"C:\\Program Files\\Test\\Pages.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    saved_resources_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module_);
  }
  void TearDown() override {
    // The old handle goes back before the library is freed, so the framework is not left reading
    // resources from an unloaded module. This also undoes any handle a test has set itself.
    AfxSetResourceHandle(saved_resources_);
    if (module_) FreeLibrary(module_);
    g = nullptr;
    window_test::TearDown();
  }
  dialog_record record_;
  HMODULE module_ = nullptr;
  HINSTANCE saved_resources_ = nullptr;
};

TEST_F(cdialog_test, DoModalRunsTheTemplateOfTheResourceHandleUntilEndDialog) {
  struct row {
    const char* what;
    UINT message;
    WPARAM wparam;
    INT_PTR result;
    std::vector<std::string> seen;
  };
  // Each row's message is posted from OnInitDialog and handled once the loop runs. Esc becomes
  // IDCANCEL in the dialog manager and reaches OnCancel, the same end as the command row, which
  // skips the key translation.
  const row rows[] = {
      {"Enter", WM_KEYDOWN, VK_RETURN, IDOK, {"init", "ok"}},
      {"Esc", WM_KEYDOWN, VK_ESCAPE, IDCANCEL, {"init", "cancel"}},
      {"a command", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), IDCANCEL, {"init", "cancel"}},
      {"a handler's EndDialog", k_end_with, 77, 77, {"init", "end 77"}},
  };
  for (const row& r : rows) {
    // Dialogs write through g into this same object, so it is reset by assignment; otherwise the
    // second row would start with "init", "ok" from the first.
    record_ = dialog_record{};
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CPageDialog dialog(&owner, r.message, r.wparam);
    EXPECT_EQ(dialog.DoModal(), r.result) << r.what;
    EXPECT_EQ(record_.seen, r.seen) << r.what;
    EXPECT_FALSE(record_.owner_enabled_inside) << r.what << ": the owner is disabled while the loop runs";
    EXPECT_TRUE(record_.visible_inside) << r.what;
    EXPECT_TRUE(owner.IsWindowEnabled()) << r.what;
    EXPECT_EQ(GetActiveWindow(), owner.m_hWnd) << r.what;
    EXPECT_FALSE(IsWindow(record_.window)) << r.what << ": the dialog is destroyed";
    EXPECT_EQ(dialog.m_hWnd, nullptr) << r.what;
    EXPECT_EQ(CWnd::FromHandlePermanent(record_.window), nullptr) << r.what;
  }
}

TEST_F(cdialog_test, AMissingTemplateGivesMinusOneAndLeavesTheOwnerAlone) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  // The library holds only 104, so 105 fails at the lookup, before there is any window.
  CDialog missing(k_page + 1, &owner);
  SetLastError(0);
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_TRUE(owner.IsWindowEnabled());
  // A template the dialog manager cannot make a window of.
  template_fields with_items;
  with_items.items = 1;
  const plx::rc::resource broken{plx::rc::resource_id::of(5),
                                 plx::rc::resource_id::of(static_cast<std::uint16_t>(k_page + 2)), 0x409,
                                 template_bytes(with_items).bytes()};
  write_file(machine().host_c("Program Files\\Test\\Broken.dll"), build_pe({broken}, true).bytes);
  const HMODULE broken_module =
      LoadLibraryExW(L"C:\\Program Files\\Test\\Broken.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(broken_module, nullptr);
  AfxSetResourceHandle(broken_module);
  // Template 106 is present in this library, so DoModal gets past the lookup and fails while
  // making the window.
  CDialog unmakeable(k_page + 2, &owner);
  EXPECT_EQ(unmakeable.DoModal(), -1);
  EXPECT_TRUE(owner.IsWindowEnabled()) << "enabled again after the failed creation";
  EXPECT_EQ(unmakeable.m_hWnd, nullptr);
  FreeLibrary(broken_module);
  // The template is read from the resource handle, not from wherever the instance is.
  AfxSetResourceHandle(nullptr);
  // The same number 104 that opens in the other tests; it fails here because the handle no longer
  // names the library holding it.
  CDialog elsewhere(k_page, &owner);
  EXPECT_EQ(elsewhere.DoModal(), -1);
  EXPECT_TRUE(record_.seen.empty());
}

TEST_F(cdialog_test, EndDialogInsideOnInitDialogEndsItBeforeItsLoop) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  // With nothing posted, only the EndDialog(3) call can end DoModal; if it were lost before the
  // loop began, the loop would wait on.
  CPageDialog dialog(&owner, 0, 0);
  dialog.end_in_init = true;
  EXPECT_EQ(dialog.DoModal(), 3);
  EXPECT_EQ(record_.seen, std::vector<std::string>{"init"});
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_FALSE(IsWindow(record_.window));
}

TEST_F(cdialog_test, WmQuitEndsTheModalLoopAndIsPostedAgain) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  CPageDialog dialog(&owner, 0, 0);
  // Windows hands out WM_QUIT only when no posted message is left, so the loop first takes this
  // WM_NULL and meets the quit after it.
  ASSERT_TRUE(PostMessageW(owner.m_hWnd, WM_NULL, 0, 0));
  PostQuitMessage(9);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_TRUE(owner.IsWindowEnabled());
  // The modal loop has consumed WM_QUIT, so it must post it again with the same code, 9, or a loop
  // outside it would not learn that it should end.
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(cdialog_test, CreateMakesAModelessDialogWhoseObjectOutlivesItsWindow) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  CPageDialog dialog(&owner, k_end_with, 5);
  ASSERT_TRUE(dialog.Create(k_page, &owner));
  // Create returns after OnInitDialog with the posted message still in the queue; "end 5" comes
  // only when messages are pumped.
  EXPECT_EQ(record_.seen, std::vector<std::string>{"init"});
  EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_hWnd), &dialog);
  EXPECT_EQ(GetParent(dialog.m_hWnd), owner.m_hWnd);
  EXPECT_TRUE(owner.IsWindowEnabled()) << "a modeless dialog leaves its owner enabled";
  pump_dialog(dialog.m_hWnd);
  EXPECT_EQ(record_.seen, (std::vector<std::string>{"init", "end 5"}));
  EXPECT_TRUE(IsWindow(dialog.m_hWnd)) << "EndDialog does not destroy a modeless dialog";
  ASSERT_TRUE(dialog.DestroyWindow());
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_FALSE(dialog.Create(k_page + 1, &owner));
}

}  // namespace
