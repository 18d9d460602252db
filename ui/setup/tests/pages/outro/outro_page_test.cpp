// The result page over the run flow's outro: the outcome it tells for each kind of result (a missing
// connection, a failed installation with its code and name, the flow's own text), the picture, the log link and
// the restart elements; the answers of its buttons with the restart choice; the log links that open the viewer.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "ui/setup/pages/outro/px_behav_outro.h"
#include "ui/setup/tests/pages/outro/outro_page_fixture.h"

namespace {

// Each test writes an outcome into storage, lets the flow's outro show the page on the test's
// thread, and reads or clicks the page from the callback given to run_outro. The callback only
// collects values into locals and ends with the input that answers the page. The expectations on
// those locals come after run_outro has joined the watcher, so the two threads do not use them at
// once. A page that never answers gives -1, which matches no expected answer. Rows share one
// fixture, so each sets again the inputs it depends on.
class OutroPage : public plx::setup_testing::outro_page_test {};

// An empty part is found in any text, so a row with an empty text_part would check nothing.
bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Title and text ids start at 0 for each row, so what the page tells follows from install type,
// failure, restart mode and code alone.
TEST_F(OutroPage, TellsTheOutcomeWithItsPictureLogLinkAndRestartElements) {
  struct row {
    const char* name;
    std::int32_t install_type;
    bool failed;
    std::int32_t restart_mode;
    std::uint32_t code;
    bool screen_reader;
    std::optional<std::wstring> title;  // nullopt: the heading stays hidden
    std::wstring text_part;
    bool log_link, restart_text, restart_buttons;
    const wchar_t* hidden_heading = nullptr;  // the flow's title the hidden heading holds
  };
  // Edition 1's display name with its brand.
  const std::wstring connect = L"Connect to the internet to install Dorad Free Antivirus";
  // For a failed installation the code picks the text: 0xAFCF is 45007, a connection failure, so
  // the connect title shows; 0xA001 is 40961, which has a name and gives the error line. A failed
  // update keeps the flow's text even for 0xA107. Its log link shows only without a screen reader.
  // Restart buttons come with modes 2 and 3, failed or not.
  const row rows[] = {
      {"installation without connection", 1, true, 1, 0xA107, false, connect,
       L"You need an active internet connection to install Dorad Free Antivirus. Please connect to your network and try again.",
       false, false, false},
      {"service code without connection", 1, true, 1, 0xAFCF, false, connect, L"install Dorad Free Antivirus.", false, false, false},
      {"transport family", 1, true, 3, 0xA3FF, false, connect, L"install Dorad Free Antivirus.", false, false, true},
      {"failed installation", 1, true, 1, 0xA001, false, L"Sorry, your installation failed",
       L"Error: 40961 AE_SIGNATURE_INVALID. For details view setup log", false, false, false},
      {"unnamed code", 1, true, 1, 0xA00F, false, L"Sorry, your installation failed", L"Error: 40975 AE_UNKNOWN.",
       false, false, false},
      {"failed update", 2, true, 1, 0xA002, false, std::nullopt,
       L"There was an error while changing the product configuration", true, false, false, L"Update finished"},
      {"failed update, screen reader", 2, true, 1, 0xA002, true, std::nullopt,
       L"There was an error while changing the product configuration", false, false, false},
      {"update without connection", 2, true, 1, 0xA107, false, std::nullopt,
       L"There was an error while changing the product configuration", true, false, false},
      {"uninstallation needing a restart", 5, false, 3, 0, false, std::nullopt,
       L"The product was successfully uninstalled.", false, false, true, L"Uninstall finished"},
      {"installation needing a restart", 1, false, 3, 0, false, std::nullopt, L"Your installation is now complete.",
       false, true, true, L"Setup finished"},
      {"repair with restart mode 2", 4, false, 2, 0, false, std::nullopt, L"The product was successfully repaired.",
       false, false, true, L"Repair finished"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    record_outcome(r.install_type, r.failed, r.restart_mode, r.code);
    // Set in every row, not just the one that needs it, or the screen reader of one row would
    // still be on in the next and hide its log link.
    notify.screen_reader = r.screen_reader;
    std::optional<std::wstring> title;
    std::wstring page_text;
    bool error_picture = false, log_link = false, restart_text = false, restart_div = false, no_restart_div = false;
    std::wstring heading, log_text, text_weight, text_size;
    const std::int32_t answer = run_outro([&] {
      // Stays nullopt while the heading is hidden, so one comparison with r.title checks both
      // visibility and wording.
      if (shown(L"page_title")) title = text(L"page_title");
      // Read whether shown or not, because the flow's own title stays in the heading while it is
      // hidden.
      heading = text(L"page_title");
      page_text = text(L"txt2");
      error_picture = has(L"succ_img", "error");
      log_link = shown(L"txt6");
      log_text = text(L"txt6");
      restart_text = shown(L"restart_text");
      restart_div = shown(L"restart_div");
      no_restart_div = shown(L"no_restart_div");
      text_weight = style(L"txt2", "font-weight");
      text_size = style(L"txt2", "font-size");
      // The click follows the block the row expects: mode 1 has no restart buttons and is answered
      // by "done", the other modes by "restart_later". Both give kGuiNext.
      engine_click(r.restart_mode == 1 ? L"done" : L"restart_later");
    });
    EXPECT_EQ(answer, plx::mervik::kGuiNext);
    EXPECT_EQ(title, r.title);
    if (r.hidden_heading) {
      EXPECT_EQ(heading, r.hidden_heading);
    }
    EXPECT_TRUE(contains(page_text, r.text_part)) << testing::PrintToString(page_text);
    EXPECT_EQ(error_picture, r.failed);
    EXPECT_EQ(log_link, r.log_link);
    if (r.log_link) {
      EXPECT_EQ(log_text, L"View setup log");
    }
    EXPECT_EQ(restart_text, r.restart_text);
    EXPECT_EQ(restart_div, r.restart_buttons);
    // Exactly one of the two button blocks may show.
    EXPECT_EQ(no_restart_div, !r.restart_buttons);
    // The flow's own text is the page's headline; the page's failure texts keep the sheet's look.
    const bool flow_text = !r.title.has_value();
    // Comparing two booleans checks both directions: the flow's text must be bold, and a failure
    // text of the page must not be.
    EXPECT_EQ(text_weight == L"bold", flow_text) << testing::PrintToString(text_weight);
    EXPECT_EQ(text_size == L"25px", flow_text) << testing::PrintToString(text_size);
  }
}

// Each row starts with restart_now at the opposite of the expected value, so a button that left
// the field alone would fail its row. Cancelling is covered too: "close" turns true into false.
TEST_F(OutroPage, TheButtonsAnswerTheFlowWithTheRestartChoice) {
  struct row {
    const wchar_t* button;
    std::int32_t restart_mode;
    bool restart_before;
    std::int32_t answer;
    bool restart_now;
  };
  // Null: a person's Esc, which the window turns into a click of "close".
  const row rows[] = {
      {L"restart_now", 3, false, plx::mervik::kGuiNext, true},
      {nullptr, 3, true, plx::mervik::kGuiCancel, false},
      {L"restart_later", 3, true, plx::mervik::kGuiNext, false},
      {L"done", 1, true, plx::mervik::kGuiNext, false},
      {L"close", 3, true, plx::mervik::kGuiCancel, false},
      {L"cancel", 1, true, plx::mervik::kGuiCancel, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.button ? r.button : L"Esc")));
    record_outcome(1, false, r.restart_mode, 0);
    // record_outcome does not touch this field, so it has to be set for each row.
    storage.restart_now = r.restart_before;
    const std::int32_t answer = run_outro([&] {
      if (r.button) {
        engine_click(r.button);
      } else {
        // Sent as key input to the window, not as a click, so that the window's own handling of
        // Esc is part of the test.
        EXPECT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "{ESC}")));
      }
    });
    EXPECT_EQ(answer, r.answer);
    EXPECT_EQ(storage.restart_now, r.restart_now);
  }
}

}  // namespace
