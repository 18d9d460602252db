// The log viewer's copy button: the table's text, one line per shown entry with its cells apart by tabs,
// goes to the session's clipboard, where another process reads it with its non-ASCII text and the text
// outside the Basic Multilingual Plane unchanged; a copy after a new verbosity copies the new table, and the
// viewer stays open.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cstring>
#include <vector>
#include <string>

#include "platform/base/wide.h"
#include "platform/processes/tests/process_test_support.h"
#include "tests/support/machine_fixture.h"
#include "ui/setup/tests/dialogs/log_viewer/log_viewer_fixture.h"

namespace {

using plx::setup_testing::open_viewer;

class LogCopy : public plx::setup_testing::log_viewer_test {
 protected:
  void SetUp() override {
    plx::setup_testing::log_viewer_test::SetUp();
    if (HasFatalFailure()) return;
    plx::testing::install_peer(machine().host_c("Test/clipboard.exe"), "clipboard_peer");
  }

  // Empties the clipboard, presses "copy" and waits until the clipboard holds text again.
  bool copy(const open_viewer& viewer) {
    if (!OpenClipboard(nullptr) || !EmptyClipboard() || !CloseClipboard()) return false;
    if (!press(viewer, L"copy")) return false;
    const ULONGLONG deadline = GetTickCount64() + plx::setup_testing::k_box_wait_ms;
    while (!IsClipboardFormatAvailable(CF_UNICODETEXT)) {
      if (GetTickCount64() >= deadline) return false;
      Sleep(plx::setup_testing::k_box_poll_ms);
    }
    return true;
  }

  // The clipboard's text as another process of the session reads it (UTF-8 in a file of the machine).
  std::string read_by_another_process() {
    EXPECT_EQ(plx::testing::run_to_exit(L"\"C:\\Test\\clipboard.exe\" read C:\\Test\\copied.txt"), 0u);
    std::ifstream in(machine().host_c("Test/copied.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The table's text for `rows`: the empty pattern line, then a line per row.
  static std::string table_text(const open_viewer& viewer) {
    std::wstring text = L"\t\t\t\t\n";
    for (const plx::setup_testing::shown_row& r : viewer.rows)
      text += r.time + L"\t" + r.level + L"\t" + r.component + L"\t" + r.proc_ids + L"\t" + r.description + L"\n";
    return plx::platform::to_utf8(text);
  }
};

TEST_F(LogCopy, CopyPutsTheShownTableOnTheClipboardForAnotherProcess) {
  auto request = ask_viewer();
  const std::optional<open_viewer> viewer = look();
  ASSERT_TRUE(viewer);
  ASSERT_EQ(viewer->rows.size(), 7u);
  ASSERT_TRUE(copy(*viewer));
  const std::string copied = read_by_another_process();
  EXPECT_EQ(copied, table_text(*viewer));
  EXPECT_NE(copied.find("Fehler: Grüße \xF0\x9F\x98\x80 \xE6\x97\xA5"), std::string::npos) << "as it was logged";
  EXPECT_EQ(copied.find("debug line"), std::string::npos) << "only what the table shows";

  // After a new verbosity the copy is of the new table.
  ASSERT_TRUE(choose(*viewer, L"combo_verb", L"0"));
  const std::optional<open_viewer> everything = look([](const open_viewer& v) { return v.rows.size() == 9; });
  ASSERT_TRUE(everything);
  ASSERT_TRUE(copy(*everything));
  EXPECT_EQ(read_by_another_process(), table_text(*everything));

  EXPECT_TRUE(IsWindowVisible(viewer->window)) << "copying leaves the viewer open";
  ASSERT_TRUE(press(*everything, L"end"));
  EXPECT_EQ(request->answer(), plx::mervik::kGuiOther);
}

TEST_F(LogCopy, AClipboardHeldByAnotherThreadKeepsItsContent) {
  auto request = ask_viewer();
  const std::optional<open_viewer> viewer = look();
  ASSERT_TRUE(viewer);
  // This thread holds the clipboard with text of its own: the viewer's copy fails silently.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  const std::vector<std::uint8_t> units = {'m', 0, 'i', 0, 'n', 0, 'e', 0, 0, 0};
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units.size());
  std::memcpy(GlobalLock(block), units.data(), units.size());
  GlobalUnlock(block);
  ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  ASSERT_TRUE(press(*viewer, L"copy"));
  // The input is taken in its order: once "end" has answered, the copy has run.
  ASSERT_TRUE(press(*viewer, L"end"));
  EXPECT_EQ(request->answer(), plx::mervik::kGuiOther);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(read_by_another_process(), "mine");
}

}  // namespace
