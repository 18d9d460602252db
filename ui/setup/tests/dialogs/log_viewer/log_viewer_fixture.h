// The log viewer as the engine thread meets it: the real GUI over a setup data store whose notify double
// hands out a logger the test seeds, the viewer asked for through the bridge on an engine thread of its own,
// and a look at what the open viewer shows (its rows, its lists), read on the GUI thread. The person's
// choices in the lists and the buttons go through the machine's input road.
//
// Thread safety: the test's thread; the look runs on the GUI thread while the test's thread waits.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/log_site.h"
#include "base/log/logger.h"
#include "engine/gui/setup_gui_bridge.h"
#include "platform/base/wide.h"
#include "platform/gui/inspection/remote_input.h"
#include "platform/windows.h"
#include "tests/support/html_view.h"
#include "ui/setup/dialogs/log_viewer/log_wnd.h"
#include "ui/setup/tests/support/open_box_probe.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"
#include "ui/window/element_lookup.h"

namespace plx::setup_testing {

// The notify double with the test's logger (none when it holds none).
class logging_notify : public recording_notify {
 public:
  void SgnGetLogger(plx::log::ILogger** out) override {
    if (out) *out = logger.get();
  }
  std::shared_ptr<plx::log::ILogger> logger;
};

struct log_line {
  int level;
  const char* component;
  std::string message;
};

// One row of the viewer's table as it shows.
struct shown_row {
  std::wstring time, level, component, proc_ids, description;
  std::wstring level_attribute;  // "<none>" without one
  bool operator==(const shown_row&) const = default;
};
inline void PrintTo(const shown_row& row, std::ostream* out) {
  *out << plx::platform::to_utf8(L"{" + row.time + L" | " + row.level + L" | " + row.component + L" | " + row.proc_ids +
                                 L" | " + row.description + L" | level=" + row.level_attribute + L"}");
}

// What the open viewer shows.
struct open_viewer {
  HWND window = nullptr;
  LogWnd* dialog = nullptr;
  std::vector<shown_row> rows;               // the rows of class "row", in table order
  int pattern_rows = 0;                       // hidden rows of class "pattern" in the table
  std::vector<std::wstring> components;      // the component list's option values, in list order
  std::vector<std::wstring> component_texts;  // their texts
  std::wstring selected_component;            // the option with "selected"
  std::wstring verbosity;                     // the verbosity list's current option's value
  std::wstring body_brand, body_edition, body_low_resolution;
  std::map<std::wstring, std::wstring> texts;  // "title", "txt1", "copy", "end" by id
  bool components_hidden = false;              // the component list's container is hidden
  RECT window_rect{};
  std::map<std::wstring, RECT> boxes;  // the border boxes of "copy", "end", "close", "combo_verb", "combo_comp"
};

namespace detail {

inline std::wstring cell(HELEMENT row, const wchar_t* selector) {
  return plx::testing::text_of(plx::ui::window::FirstSelected(row, selector));
}

inline open_viewer read_viewer(HWND window, LogWnd* dialog) {
  using plx::testing::attribute_of;
  open_viewer v;
  v.window = window;
  v.dialog = dialog;
  HELEMENT root = plx::testing::root_of(window);
  if (!root) return v;
  HTMLayoutSelectElementsW(
      root, L"#tb_log tr",
      [](HELEMENT row, LPVOID out) -> BOOL {
        auto& seen = *static_cast<open_viewer*>(out);
        const std::wstring kind = attribute_of(row, "class");
        if (kind == L"pattern" && attribute_of(row, "hidden") != L"<none>") ++seen.pattern_rows;
        if (kind != L"row") return FALSE;
        seen.rows.push_back({cell(row, L".time"), cell(row, L".level"), cell(row, L".component"),
                             cell(row, L".proc_ids"), cell(row, L".description"), attribute_of(row, "level")});
        return FALSE;
      },
      &v);
  HTMLayoutSelectElementsW(
      root, L"#combo_comp option",
      [](HELEMENT option, LPVOID out) -> BOOL {
        auto& seen = *static_cast<open_viewer*>(out);
        seen.components.push_back(attribute_of(option, "value"));
        seen.component_texts.push_back(plx::testing::text_of(option));
        if (attribute_of(option, "selected") != L"<none>") seen.selected_component = seen.components.back();
        return FALSE;
      },
      &v);
  v.verbosity = attribute_of(plx::ui::window::FirstSelected(root, L"#combo_verb option:current"), "value");
  HELEMENT body = plx::testing::by_id(root, L"body");
  v.body_brand = attribute_of(body, "brand");
  v.body_edition = attribute_of(body, "edition");
  v.body_low_resolution = attribute_of(body, "low_resolution");
  for (const wchar_t* id : {L"title", L"txt1", L"copy", L"end"})
    v.texts[id] = plx::testing::text_of(plx::testing::by_id(root, id));
  v.components_hidden = attribute_of(plx::testing::by_id(root, L"comp_div"), "hidden") != L"<none>";
  for (const wchar_t* id : {L"copy", L"end", L"close", L"combo_verb", L"combo_comp"})
    v.boxes[id] = plx::testing::box_of(plx::testing::by_id(root, id));
  GetWindowRect(window, &v.window_rect);
  return v;
}

// The log viewer among the GUI thread's windows (the one whose page has completed), or none.
inline std::optional<std::pair<HWND, LogWnd*>> find_viewer() {
  std::optional<std::pair<HWND, LogWnd*>> found;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* dialog = dynamic_cast<LogWnd*>(PxHtm_Base::FromHwnd(window));
        if (!dialog || !IsWindowVisible(window)) return TRUE;
        HELEMENT root = plx::testing::root_of(window);
        // The page's completion sets the body's edition last of its marks.
        if (plx::testing::attribute_of(plx::testing::by_id(root, L"body"), "edition") == L"<none>") return TRUE;
        *reinterpret_cast<std::optional<std::pair<HWND, LogWnd*>>*>(param) = std::make_pair(window, dialog);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace detail

// A fresh machine with the GUI started over a logger seeded with `lines()` and the setup window shown.
class log_viewer_test : public setup_gui_test {
 protected:
  void SetUp() override {
    setup_gui_test::SetUp();
    const std::shared_ptr<plx::log::detail::ILogModule> module = plx::log::detail::AcquireLogModule();
    ASSERT_NE(module, nullptr) << "the test program links the log module";
    logs.logger = module->CreateLogger();
    // As the run keeps it: every level goes to the log file and to the history.
    logs.logger->SetHistory(plx::log::level::debug, 1000);
    logs.logger->SetLogFile(L"C:\\ProgramData\\log_viewer_test.log", 0x400000, plx::log::level::debug);
    seeding_thread = GetCurrentThreadId();
    for (const log_line& line : lines()) {
      const plx::log::LogSite site(line.component, "7c1e0a55", __LINE__);
      logs.logger->Log(line.level, site, line.message);
    }
    if (with_logger()) storage.notify = &logs;
    ASSERT_TRUE(start_gui());
    // Shown with a page that nobody waits for, so that the viewer has a visible window to cover.
    SendMessageW(window_handle(), plx::mervik::kSetupShowPage, plx::mervik::kPageUninstallProgress, 0);
    ASSERT_TRUE(IsWindowVisible(window_handle()));
  }

  void TearDown() override {
    stop_gui();
    // No output takes entries once the machine is gone.
    if (logs.logger) logs.logger->SetFileLevel(plx::log::level::off);
    logs.logger.reset();
    setup_gui_test::TearDown();
  }

  // The lines the logger holds before the GUI starts: every level, three components, text outside ASCII and
  // outside the Basic Multilingual Plane.
  virtual std::vector<log_line> lines() const {
    return {{0, "wizard", "debug line"},     {1, "wizard", "block line"},   {2, "wizard", "info line"},
            {3, "engine", "function line"},  {4, "engine", "notice line"},  {5, "net", "warning line"},
            {6, "net", "thread line"},       {7, "engine", "Fehler: Grüße \xF0\x9F\x98\x80 \xE6\x97\xA5"},
            {8, "wizard", "fatal line"}};
  }
  virtual bool with_logger() const { return true; }

  // The viewer asked for on an engine thread, as the engine asks for it.
  static std::unique_ptr<box_request> ask_viewer() {
    return std::make_unique<box_request>([] { return plx::mervik::SetupGuiShowLogViewer(); });
  }

  // Waits until the viewer has completed its page (and `ready` holds of it) and reads it.
  std::optional<open_viewer> look(const std::function<bool(const open_viewer&)>& ready = nullptr) {
    const ULONGLONG deadline = GetTickCount64() + k_box_wait_ms;
    for (;;) {
      std::optional<open_viewer> seen;
      on_gui([&] {
        if (const auto found = detail::find_viewer()) seen = detail::read_viewer(found->first, found->second);
      });
      if (seen && (!ready || ready(*seen))) return seen;
      if (GetTickCount64() >= deadline) return std::nullopt;
      Sleep(k_box_poll_ms);
    }
  }

  // The person's choice of the option with `value` in the drop-down `list`: a click opens its popup, a click
  // on the option chooses it.
  bool choose(const open_viewer& viewer, const wchar_t* list, const std::wstring& value) {
    const RECT at = viewer.boxes.at(list);
    if (!input_taken(plx::platform::detail::deliver_click(viewer.window, (at.left + at.right) / 2,
                                                          (at.top + at.bottom) / 2,
                                                          plx::platform::detail::input_action::click)))
      return false;
    RECT option{};
    const std::wstring selector = std::wstring(L"#") + list + L" option[value=\"" + value + L"\"]";
    const ULONGLONG deadline = GetTickCount64() + k_box_wait_ms;
    bool open = false;
    while (!open && GetTickCount64() < deadline) {
      on_gui([&] {
        HELEMENT root = plx::testing::root_of(viewer.window);
        HELEMENT popup = plx::ui::window::FirstSelected(plx::testing::by_id(root, list), L"popup");
        open = popup && (plx::testing::state_of(popup) & STATE_POPUP);
        if (open) option = plx::testing::box_of(plx::ui::window::FirstSelected(root, selector.c_str()));
      });
      if (!open) Sleep(k_box_poll_ms);
    }
    if (!open) return false;
    return input_taken(plx::platform::detail::deliver_click(viewer.window, (option.left + option.right) / 2,
                                                            (option.top + option.bottom) / 2,
                                                            plx::platform::detail::input_action::click));
  }

  // A person's click in the middle of the viewer's element `id`.
  static bool press(const open_viewer& viewer, const wchar_t* id) {
    const RECT& r = viewer.boxes.at(id);
    return input_taken(plx::platform::detail::deliver_click(viewer.window, (r.left + r.right) / 2,
                                                            (r.top + r.bottom) / 2,
                                                            plx::platform::detail::input_action::click));
  }
  static bool type(const open_viewer& viewer, const char* keys) {
    return input_taken(plx::platform::detail::deliver_keys(viewer.window, keys));
  }

  // The descriptions of the rows, in table order.
  static std::vector<std::wstring> descriptions(const open_viewer& viewer) {
    std::vector<std::wstring> out;
    for (const shown_row& row : viewer.rows) out.push_back(row.description);
    return out;
  }

  logging_notify logs;
  DWORD seeding_thread = 0;
};

}  // namespace plx::setup_testing
