// The removal tool page under test: res:clear in the running setup window over a store holding an installation's
// folders and edition, its edition list and its fields read and changed on the GUI thread.
//
// Thread safety: the test's thread is the engine thread; elements are read and changed on the GUI thread.
#pragma once

#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "ui/setup/pages/clear/px_behav_clear.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/window/element_lookup.h"

namespace plx::setup_testing {

inline constexpr const wchar_t* k_program_folder = L"C:\\Program Files\\Dorad Software\\Dorad";
inline constexpr const wchar_t* k_data_folder = L"C:\\ProgramData\\Dorad Software\\Dorad";

// An option of "combo_edition": its code and its text.
struct edition_option {
  std::int32_t code = 0;
  std::wstring text;
  bool operator==(const edition_option&) const = default;
};

inline void PrintTo(const edition_option& o, std::ostream* out) {
  *out << o.code << " " << ::testing::PrintToString(o.text);
}

class clear_page_test : public frame_page_test {
 protected:
  void SetUp() override {
    frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    LocalStorage& s = store();
    s.install_type = 5;
    s.edition = 1;
    s.program_folder = k_program_folder;
    s.data_folder = k_data_folder;
  }

  // The store the page reads.
  LocalStorage& store() { return *gui_storage(); }

  // Shows the removal tool page as the window's reload does (nothing waits) and answers its attached behaviour.
  PxBehav_Clear* show_clear() {
    show(plx::mervik::kPageClear);
    PxBehav_Clear* found = nullptr;
    gui([&] {
      found = dynamic_cast<PxBehav_Clear*>(app()->FindBehaviour("PxBehav_Clear"));
      if (found && !found->IsAttached()) found = nullptr;
    });
    EXPECT_NE(found, nullptr) << "the removal tool page's behaviour is not attached";
    return found;
  }

  // The options of "combo_edition" in document order.
  std::vector<edition_option> edition_options() {
    std::vector<edition_option> options;
    gui([&] {
      for (HELEMENT e : plx::ui::window::AllSelected(window()->GetElementById(L"combo_edition"), L"option"))
        options.push_back({code_of(e), plx::ui::window::InnerText(e)});
    });
    return options;
  }
  // The code of the current option of "combo_edition"; 0 when none is current.
  std::int32_t current_edition() {
    std::int32_t code = 0;
    gui([&] {
      if (HELEMENT current =
              plx::ui::window::FirstSelected(window()->GetElementById(L"combo_edition"), L"option:current"))
        code = code_of(current);
    });
    return code;
  }
  // Chooses the edition `code` in the list as a choice by code does: the widget's value.
  void choose_edition(std::int32_t code) {
    gui([&] {
      const HL_VALUE v{HL_T_INT, code, 0, nullptr};
      if (HELEMENT combo = window()->GetElementById(L"combo_edition")) HTMLayoutControlSetValue(combo, &v);
    });
  }
  void set_value(const wchar_t* id, const std::wstring& text) {
    gui([&] {
      const HL_VALUE v{HL_T_STRING, 0, 0, text.c_str()};
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutControlSetValue(e, &v);
    });
  }
  bool marked(const wchar_t* id) { return has(id, "invalid_value"); }

 private:
  // An option's code: its value in decimal.
  static std::int32_t code_of(HELEMENT option) {
    return static_cast<std::int32_t>(std::wcstol(plx::ui::window::AttributeText(option, "value").c_str(), nullptr, 10));
  }
};

}  // namespace plx::setup_testing
