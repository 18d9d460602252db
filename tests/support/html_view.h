// The HTML view fixture: a view in a window of the test's (GUI) thread, a page loaded into it from text with
// its resources given as a map from URL to bytes through a test data loader, a journal of the window's
// notifications (behaviours named by a page answered from a map of handlers), and helpers: element by id or
// selector, its text, attributes, states and box, typing into it and clicking it, waiting for a document's
// completion in machine time.
//
// Thread safety: the window and its elements belong to the test's thread; the data loader is process-wide,
// so one fixture at a time per process.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/gui/window_classes.h"
#include "platform/gui/window_objects.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout_sdk.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"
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

// The first element under `from` (in its document) matching `selector`, or null.
inline HELEMENT select_one(HELEMENT from, const wchar_t* selector) {
  HELEMENT found = nullptr;
  HTMLayoutSelectElementsW(
      from, selector,
      [](HELEMENT e, LPVOID param) -> BOOL {
        *static_cast<HELEMENT*>(param) = e;
        return TRUE;
      },
      &found);
  return found;
}

inline UINT state_of(HELEMENT e) {
  UINT state = 0;
  HTMLayoutGetElementState(e, &state);
  return state;
}

inline bool visible(HELEMENT e) {
  BOOL v = FALSE;
  return HTMLayoutIsElementVisible(e, &v) == HL_OK && v;
}

inline std::wstring style_value(HELEMENT e, const char* name) {
  std::wstring out = L"<none>";
  HTMLayoutGetStyleAttribute(
      e, name, [](LPCWSTR text, UINT length, LPVOID param) { static_cast<std::wstring*>(param)->assign(text, length); },
      &out);
  return out;
}

// Types `text` into `e` as the window's key messages do: the focus moves to it, then one WM_CHAR each.
inline void type_into(HWND window, HELEMENT e, const std::wstring& text) {
  HTMLayoutSetFocusElement(e);
  for (wchar_t c : text) HTMLayoutProcND(window, WM_CHAR, c, 0, nullptr);
}

// A window's resources and notifications: pages by URL (given through the process-wide data loader), a
// patch applied in data loaded before a page is parsed, handlers for the behaviour names pages give, and a
// journal of what the window was told ("load URL kind", "loaded URL status size", "attach NAME UID",
// "document loaded UID", "document complete UID").
struct html_resources {
  std::map<std::wstring, std::string> pages;
  std::map<std::string, ::htmlayout::event_handler*> behaviors;
  std::function<void(HL_DATA_LOADED&)> patch;
  std::vector<std::string> journal;

  // Installs the loader and the window's callback.
  void serve(HWND window) {
    HTMLayoutSetDataLoader(&html_resources::loader, this);
    HTMLayoutSetCallback(window, &html_resources::callback, this);
  }
  bool saw(const std::string& line) const {
    for (const std::string& l : journal)
      if (l == line) return true;
    return false;
  }
  // Pumps the thread's messages until the document whose root has `uid` is complete (machine time).
  bool wait_for_complete(UINT uid, DWORD machine_ms = 10000) {
    const std::string line = "document complete " + std::to_string(uid);
    return wait_for_gui([&] { return saw(line); }, machine_ms);
  }

  static BOOL CALLBACK loader(HWND window, LPCWSTR uri, UINT, LPVOID param) {
    auto* self = static_cast<html_resources*>(param);
    auto it = self->pages.find(uri);
    if (it == self->pages.end()) return FALSE;
    return HTMLayoutDataReady(window, uri, reinterpret_cast<const BYTE*>(it->second.data()),
                              static_cast<DWORD>(it->second.size()));
  }

  static LRESULT CALLBACK callback(UINT message, WPARAM, LPARAM lparam, LPVOID param) {
    auto* self = static_cast<html_resources*>(param);
    if (message != HL_WM_NOTIFY) return 0;
    auto* header = reinterpret_cast<HL_NOTIFY_HEADER*>(lparam);
    switch (header->code) {
      case HLN_LOAD_DATA: {
        auto* load = reinterpret_cast<HL_LOAD_DATA*>(lparam);
        self->journal.push_back("load " + platform::to_utf8(load->uri) + " " + std::to_string(load->kind));
        break;
      }
      case HLN_DATA_LOADED: {
        auto* loaded = reinterpret_cast<HL_DATA_LOADED*>(lparam);
        self->journal.push_back("loaded " + platform::to_utf8(loaded->uri) + " " + std::to_string(loaded->status) +
                                " " + std::to_string(loaded->size));
        if (self->patch) self->patch(*loaded);
        break;
      }
      case HLN_ATTACH_BEHAVIOR: {
        auto* attach = reinterpret_cast<HL_ATTACH_BEHAVIOR*>(lparam);
        self->journal.push_back(std::string("attach ") + attach->behavior_name + " " +
                                std::to_string(header->id));
        auto it = self->behaviors.find(attach->behavior_name);
        if (it == self->behaviors.end()) break;
        attach->element_proc = &::htmlayout::event_handler::element_proc;
        attach->element_tag = it->second->instance(attach->element);
        attach->element_event_groups = it->second->subscription();
        break;
      }
      case HLN_DOCUMENT_LOADED:
        self->journal.push_back("document loaded " + std::to_string(header->id));
        break;
      case HLN_DOCUMENT_COMPLETE:
        self->journal.push_back("document complete " + std::to_string(header->id));
        break;
      default:
        break;
    }
    return 0;
  }
};

// What the data-arrived handler of an initiator got last (attach `proc` with the recorder as its tag).
struct data_arrival {
  std::string data;
  UINT status = 0;  // 0 until data arrived

  static BOOL CALLBACK proc(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
    if (group != HANDLE_DATA_ARRIVED) return FALSE;
    auto* p = static_cast<HL_DATA_ARRIVED_PARAMS*>(params);
    static_cast<data_arrival*>(tag)->data.assign(reinterpret_cast<const char*>(p->data), p->size);
    static_cast<data_arrival*>(tag)->status = p->status;
    return TRUE;
  }
};

inline UINT uid_of(HELEMENT e) {
  UINT uid = 0;
  HTMLayoutGetElementUID(e, &uid);
  return uid;
}

// The border box of `e` in its view's coordinates; an empty rectangle when it has none.
inline RECT box_of(HELEMENT e) {
  RECT r{};
  if (HTMLayoutGetElementLocation(e, &r, HL_VIEW_RELATIVE | HL_BORDER_BOX) != HL_OK) return RECT{};
  return r;
}

// A click as a person's (SendInput) at the middle of `e`'s border box in `window`; the events sent, 0 when
// `e` has no box.
inline UINT click_element(HWND window, HELEMENT e, DWORD time) {
  const RECT r = box_of(e);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  return click_client(window, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, time);
}

// A fixture: a fresh machine and a view window of the test's thread holding `page()`.
class html_view_test : public machine_test {
 public:
  void SetUp() override {
    machine_test::SetUp();
    window_ = make_html_window();
    ASSERT_NE(window_, nullptr);
    resources_.pages = page_resources();
    resources_.behaviors = page_behaviors();
    resources_.serve(window_);
    ASSERT_TRUE(load_page(window_, page()));
    root_ = root_of(window_);
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    HTMLayoutSetDataLoader(nullptr, nullptr);
    machine_test::TearDown();
  }
  virtual std::string page() const { return "<html></html>"; }
  // The pages and behaviours the window's resources serve.
  virtual std::map<std::wstring, std::string> page_resources() const { return {}; }
  virtual std::map<std::string, ::htmlayout::event_handler*> page_behaviors() const { return {}; }
  HELEMENT select(const wchar_t* selector) { return select_one(root_, selector); }
  HELEMENT find(const wchar_t* id) { return by_id(root_, id); }

  HWND window_ = nullptr;
  HELEMENT root_ = nullptr;
  html_resources resources_;
};

}  // namespace plx::testing
