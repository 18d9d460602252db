// Test helpers for the HTML engine: a window of the test's thread that holds a view, a page loaded into it
// from text, and small readers of elements (by selector-free id lookup, text, outer HTML).
//
// Thread safety: the window and its elements belong to the test's thread.
#pragma once

#include <string>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/gui/window_classes.h"
#include "platform/gui/window_objects.h"
#include "platform/htmlayout.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

// A view window of the library's own class (its procedure is the engine's).
inline HWND make_html_window() {
  LPCWSTR name = HTMLayoutClassNameW();
  if (!name) return nullptr;
  return CreateWindowExW(0, name, L"", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
}

inline bool load_page(HWND window, const std::string& text, LPCWSTR base_url = nullptr) {
  return HTMLayoutLoadHtml(window, reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size()),
                           base_url) != FALSE;
}

inline HELEMENT root_of(HWND window) {
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(window, &root);
  return root;
}

// The first element (document order) under `from` whose id is `id`, or null.
inline HELEMENT by_id(HELEMENT from, const wchar_t* id) {
  HELEMENT found = nullptr;
  HTMLayoutVisitElements(
      from, nullptr, "id", id,
      [](HELEMENT e, LPVOID param) -> BOOL {
        *static_cast<HELEMENT*>(param) = e;
        return TRUE;
      },
      &found, 0);
  return found;
}

inline std::wstring text_of(HELEMENT e) {
  std::wstring out;
  HTMLayoutGetElementInnerText16(
      e, [](LPCWSTR text, UINT length, LPVOID param) { static_cast<std::wstring*>(param)->assign(text, length); },
      &out);
  return out;
}

inline std::string html_of(HELEMENT e, bool outer = true) {
  std::string out;
  HTMLayoutGetElementHtmlCB(
      e, outer,
      [](const BYTE* bytes, UINT length, LPVOID param) {
        static_cast<std::string*>(param)->assign(reinterpret_cast<const char*>(bytes), length);
      },
      &out);
  return out;
}

inline std::string tag_of(HELEMENT e) {
  LPCSTR tag = nullptr;
  return HTMLayoutGetElementType(e, &tag) == HL_OK ? tag : "";
}

inline std::wstring attribute_of(HELEMENT e, const char* name) {
  LPCWSTR value = nullptr;
  HTMLayoutGetAttributeByName(e, name, &value);
  return value ? value : L"<none>";
}

// A fixture: a fresh machine and a view window of the test's thread holding `page()`.
class html_view_test : public machine_test {
 public:
  void SetUp() override {
    machine_test::SetUp();
    window_ = make_html_window();
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(load_page(window_, page()));
    root_ = root_of(window_);
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    machine_test::TearDown();
  }
  virtual std::string page() const { return "<html></html>"; }
  HELEMENT find(const wchar_t* id) { return by_id(root_, id); }

  HWND window_ = nullptr;
  HELEMENT root_ = nullptr;
};

}  // namespace plx::testing
