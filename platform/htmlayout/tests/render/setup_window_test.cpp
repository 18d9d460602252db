// The setup window's road in small: a main document holding only `<frame #main_frame>`, "res:setup" requested
// into it when the main document is loaded, its include's placeholder patched in data loaded before the
// parse, a linked sheet naming the page behaviour and the included page's own `<style>` whose `#body` rule
// wins; then state, attribute, class and run-time style changes that take effect after one update.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/htmlayout/tests/html_test_window.h"

namespace {

using namespace plx::testing;

std::vector<std::string>* g_log = nullptr;

class recorder : public htmlayout::event_handler {
 public:
  explicit recorder(std::string name) : event_handler(HANDLE_BEHAVIOR_EVENT), name_(std::move(name)) {}
  void attached(HELEMENT e) override { g_log->push_back(name_ + " attached " + id(e)); }
  void detached(HELEMENT e) override { g_log->push_back(name_ + " detached " + id(e)); }

 private:
  static std::string id(HELEMENT e) { return plx::platform::to_utf8(attribute_of(e, "id")); }
  std::string name_;
};

const std::string k_placeholder(39, ' ');

class setup_window_test : public html_view_test {
 protected:
  void SetUp() override {
    g_log = &log_;
    html_view_test::SetUp();
    // The road starts from the main document's loaded notification, as the window's core does.
    resources_.patch = [](HL_DATA_LOADED& loaded) {
      std::string bytes(reinterpret_cast<char*>(loaded.data), loaded.size);
      const std::size_t at = bytes.find(k_placeholder);
      if (at != std::string::npos) std::memcpy(loaded.data + at, "res:intro", 9);
    };
    HTMLayoutSetCallback(window_, road_callback, this);
    resources_.journal.clear();
    ASSERT_TRUE(load_page(window_, page()));
    root_ = root_of(window_);
    frame_ = find(L"main_frame");
    ASSERT_NE(frame_, nullptr);
    frame_root_ = nullptr;
    HTMLayoutGetNthChild(frame_, 0, &frame_root_);
    ASSERT_NE(frame_root_, nullptr);
  }
  void TearDown() override {
    html_view_test::TearDown();
    g_log = nullptr;
  }
  static LRESULT CALLBACK road_callback(UINT message, WPARAM wparam, LPARAM lparam, LPVOID param) {
    auto* self = static_cast<setup_window_test*>(param);
    const LRESULT r = html_resources::callback(message, wparam, lparam, &self->resources_);
    auto* header = reinterpret_cast<HL_NOTIFY_HEADER*>(lparam);
    if (header->code == HLN_DOCUMENT_LOADED) {
      HELEMENT e = nullptr;
      HELEMENT parent = nullptr;
      HTMLayoutGetElementByUID(header->window, static_cast<UINT>(header->id), &e);
      HTMLayoutGetParentElement(e, &parent);
      if (!parent) {
        self->main_root_uid_ = static_cast<UINT>(header->id);
        HTMLayoutRequestElementData(by_id(e, L"main_frame"), L"res:setup", HLRT_DATA_HTML, nullptr);
      }
    }
    return r;
  }
  std::string page() const override { return "<html><body><frame #main_frame></frame></body></html>"; }
  std::map<std::wstring, std::string> page_resources() const override {
    return {
        {L"res:setup",
         "<html><head><link rel=\"stylesheet\" href=\"res:setup.css\"></head><body #body>"
         "<div .caption #caption><span .hyper #help>?</span></div><include #page src=\"" + k_placeholder +
             "\"></include><div #dlg_bottom><button #next>Next</button><button #close>Close</button></div>"
             "</body></html>"},
        {L"res:setup.css",
         "body { behavior: PxBehav_Setup } #next:disabled { behavior: Off } body.busy #close { behavior: Busy }"
         "html[dir=rtl] #help { visibility: hidden }"},
        {L"res:intro",
         "<style>#body { behavior: ~PxBehav_Intro } .list > table > tr > th { width: 200dip }"
         "widget[type=checkbox]:checked { behavior: Checked } .gone { visibility: collapse }"
         "input[value=ab] { behavior: Typed }</style>"
         "<div .list><table><tr><th #head>x</th></tr></table></div><widget type=checkbox #cb></widget>"
         "<p #shown>a</p><p hidden #later>b</p><p .gone #collapsed>c</p><p #para>d</p><input type=text #name>"},
    };
  }
  std::map<std::string, htmlayout::event_handler*> page_behaviors() const override {
    return {{"PxBehav_Setup", &setup_}, {"PxBehav_Intro", &intro_}, {"Off", &off_},   {"Busy", &busy_},
            {"Checked", &checked_},    {"Para", &para_},   {"Accessible", &accessible_}, {"Typed", &typed_}};
  }
  HELEMENT in_frame(const wchar_t* id) { return by_id(frame_root_, id); }
  std::string journal_text() const {
    std::string out;
    for (const std::string& l : resources_.journal) out += l + "\n";
    return out;
  }

  std::vector<std::string> log_;
  mutable recorder setup_{"Setup"}, intro_{"Intro"}, off_{"Off"}, busy_{"Busy"}, checked_{"Checked"},
      para_{"Para"}, accessible_{"Accessible"}, typed_{"Typed"};
  HELEMENT frame_ = nullptr;
  HELEMENT frame_root_ = nullptr;
  UINT main_root_uid_ = 0;
};

TEST_F(setup_window_test, TheFramePageLoadsPatchedStyledAndBoundInOrder) {
  EXPECT_TRUE(resources_.wait_for_complete(uid_of(root_)));
  const std::string frame_doc = std::to_string(uid_of(frame_root_));
  const std::string main_doc = std::to_string(uid_of(root_));
  EXPECT_EQ(main_root_uid_, uid_of(root_));
  const std::string body = std::to_string(uid_of(in_frame(L"body")));
  EXPECT_EQ(journal_text(),
            "document loaded " + main_doc + "\n"
            "load res:setup 0\n"
            "loaded res:setup 200 " + std::to_string(page_resources()[L"res:setup"].size()) + "\n"
            "load res:setup.css 2\n"
            "load res:intro 0\n"
            "loaded res:intro 200 " + std::to_string(page_resources()[L"res:intro"].size()) + "\n"
            "attach PxBehav_Intro " + body + "\n"
            "document loaded " + frame_doc + "\n"
            "document complete " + frame_doc + "\n"
            "document complete " + main_doc + "\n");
  HELEMENT parent = root_;
  HTMLayoutGetParentElement(root_, &parent);
  EXPECT_EQ(parent, nullptr);
  // The included page's #body rule beats the linked sheet's body rule: one body behaviour, once.
  EXPECT_EQ(log_, (std::vector<std::string>{"Intro attached body"}));
  ASSERT_TRUE(HTMLayoutUpdateWindow(window_));
  EXPECT_EQ(log_, (std::vector<std::string>{"Intro attached body"}));
  // `th` matched without `tbody`; `dip` in pixels; hidden and collapsed elements invisible.
  EXPECT_EQ(style_value(in_frame(L"head"), "width"), L"200px");
  EXPECT_TRUE(visible(in_frame(L"shown")));
  EXPECT_FALSE(visible(in_frame(L"later")));
  EXPECT_FALSE(visible(in_frame(L"collapsed")));
  // The main document's sheets never reach into the frame: its html is the frame's own root.
  EXPECT_EQ(style_value(frame_root_, "display"), L"block");
  // Typing changes the edit's value, and the next update re-cascades it.
  type_into(window_, in_frame(L"name"), L"ab");
  EXPECT_EQ(attribute_of(in_frame(L"name"), "value"), L"ab");
  ASSERT_TRUE(HTMLayoutUpdateWindow(window_));
  EXPECT_EQ(log_, (std::vector<std::string>{"Intro attached body", "Typed attached name"}));
}

TEST_F(setup_window_test, ChangesReCascadeAfterOneUpdate) {
  log_.clear();
  HELEMENT cb = in_frame(L"cb");
  HTMLayoutSetElementState(cb, STATE_CHECKED, 0, FALSE);
  HTMLayoutSetElementState(in_frame(L"next"), STATE_DISABLED, 0, FALSE);
  HTMLayoutSetAttributeByName(in_frame(L"later"), "hidden", nullptr);
  HTMLayoutSetAttributeByName(in_frame(L"shown"), "hidden", L"");
  HTMLayoutSetAttributeByName(in_frame(L"body"), "class", L"busy");
  HTMLayoutSetAttributeByName(frame_root_, "dir", L"rtl");
  HTMLayoutSetStyleAttribute(in_frame(L"para"), "behavior", L"Para");
  EXPECT_TRUE(log_.empty());
  ASSERT_EQ(HTMLayoutUpdateElement(root_, TRUE), HL_OK);
  // In document order: the included page's elements stand before the dialog's bottom.
  EXPECT_EQ(log_, (std::vector<std::string>{"Checked attached cb", "Para attached para", "Off attached next",
                                            "Busy attached close"}));
  EXPECT_EQ(select_one(frame_root_, L"widget:checked"), cb);
  EXPECT_EQ(select_one(frame_root_, L"button:disabled"), in_frame(L"next"));
  EXPECT_TRUE(visible(in_frame(L"later")));
  EXPECT_FALSE(visible(in_frame(L"shown")));
  EXPECT_FALSE(visible(in_frame(L"help")));
  // The run-time behaviour replaced on the paragraph (17.114's form: the new name before the old value).
  log_.clear();
  HTMLayoutSetStyleAttribute(in_frame(L"para"), "behavior", L"Accessible");
  HTMLayoutSetElementState(cb, 0, STATE_CHECKED, FALSE);
  ASSERT_EQ(HTMLayoutUpdateElement(in_frame(L"para"), FALSE), HL_OK);
  EXPECT_EQ(log_, (std::vector<std::string>{"Checked detached cb", "Para detached para", "Accessible attached para"}));
  // The state call's update flag updates at once.
  log_.clear();
  ASSERT_EQ(HTMLayoutSetElementState(cb, STATE_CHECKED, 0, TRUE), HL_OK);
  EXPECT_EQ(log_, (std::vector<std::string>{"Checked attached cb"}));
}

}  // namespace

namespace {

// The same road at 144 DPI, with rules that make each change of the road show in a box.
class setup_window_layout_test : public setup_window_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["display"]["dpi"] = 144;
    return p;
  }
  std::map<std::wstring, std::string> page_resources() const override {
    auto pages = setup_window_test::page_resources();
    pages[L"res:setup.css"] +=
        " #next { width: 40px } #next:disabled { width: 60px } #close { width: 30px }"
        " body.busy #close { width: 70px } #caption { height: 10px } html[dir=rtl] #caption { height: 33px }";
    std::string& intro = pages[L"res:intro"];
    intro.insert(intro.find("</style>"),
                 " widget[type=checkbox] { display: block; width: 10px; height: 10px }"
                 " widget[type=checkbox]:checked { width: 20px } p { height: 15px }");
    return pages;
  }
  static int width(const RECT& r) { return r.right - r.left; }
  static int height(const RECT& r) { return r.bottom - r.top; }
};

TEST_F(setup_window_layout_test, TheRoadIsLaidOutInViewCoordinates) {
  ASSERT_TRUE(resources_.wait_for_complete(uid_of(root_)));
  ASSERT_TRUE(HTMLayoutUpdateWindow(window_));
  RECT head{};
  ASSERT_EQ(HTMLayoutGetElementLocation(in_frame(L"head"), &head, HL_VIEW_RELATIVE | HL_CONTENT_BOX), HL_OK);
  EXPECT_EQ(width(head), 300);
  // Hidden and collapsed paragraphs take no box and no space: #para starts where #shown ends.
  RECT none{};
  EXPECT_EQ(HTMLayoutGetElementLocation(in_frame(L"collapsed"), &none, HL_VIEW_RELATIVE | HL_BORDER_BOX),
            HL_NOT_IN_DOCUMENT);
  EXPECT_EQ(HTMLayoutGetElementLocation(in_frame(L"later"), &none, HL_VIEW_RELATIVE | HL_BORDER_BOX),
            HL_NOT_IN_DOCUMENT);
  EXPECT_EQ(box_of(in_frame(L"para")).top, box_of(in_frame(L"shown")).bottom);
  EXPECT_EQ(height(box_of(in_frame(L"para"))), 15);
  // The frame's document lies inside the frame's box, in the window's coordinates.
  const RECT frame = box_of(frame_);
  const RECT next = box_of(in_frame(L"next"));
  EXPECT_EQ(width(next), 40);
  EXPECT_GE(next.left, frame.left);
  EXPECT_LE(next.bottom, frame.bottom);
  EXPECT_GT(next.top, box_of(in_frame(L"para")).bottom);
  HELEMENT at = nullptr;
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{next.left + 1, next.top + 1}, &at), HL_OK);
  EXPECT_EQ(at, in_frame(L"next"));
}

TEST_F(setup_window_layout_test, ChangesReachTheBoxesAfterOneUpdate) {
  ASSERT_TRUE(resources_.wait_for_complete(uid_of(root_)));
  ASSERT_TRUE(HTMLayoutUpdateWindow(window_));
  const RECT shown = box_of(in_frame(L"shown"));
  EXPECT_EQ(width(box_of(in_frame(L"cb"))), 10);
  EXPECT_EQ(height(box_of(in_frame(L"caption"))), 10);
  HTMLayoutSetElementState(in_frame(L"cb"), STATE_CHECKED, 0, FALSE);
  HTMLayoutSetElementState(in_frame(L"next"), STATE_DISABLED, 0, FALSE);
  HTMLayoutSetAttributeByName(in_frame(L"later"), "hidden", nullptr);
  HTMLayoutSetAttributeByName(in_frame(L"shown"), "hidden", L"");
  HTMLayoutSetAttributeByName(in_frame(L"body"), "class", L"busy");
  HTMLayoutSetAttributeByName(frame_root_, "dir", L"rtl");
  HTMLayoutSetStyleAttribute(in_frame(L"para"), "height", L"25px");
  ASSERT_EQ(HTMLayoutUpdateElement(root_, TRUE), HL_OK);
  EXPECT_EQ(width(box_of(in_frame(L"cb"))), 20);
  EXPECT_EQ(width(box_of(in_frame(L"next"))), 60);
  EXPECT_EQ(width(box_of(in_frame(L"close"))), 70);
  EXPECT_EQ(height(box_of(in_frame(L"caption"))), 33);
  EXPECT_EQ(height(box_of(in_frame(L"para"))), 25);
  // The paragraphs traded places: #later now stands where #shown stood (below the taller caption).
  EXPECT_EQ(box_of(in_frame(L"later")).top, shown.top + 23);
  RECT none{};
  EXPECT_EQ(HTMLayoutGetElementLocation(in_frame(L"shown"), &none, HL_VIEW_RELATIVE | HL_BORDER_BOX),
            HL_NOT_IN_DOCUMENT);
}

}  // namespace
