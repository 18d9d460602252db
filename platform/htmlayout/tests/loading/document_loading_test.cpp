// Loading: the setup window's road in small (a main document holding a frame, the frame's page patched in its
// data-loaded notification, an include and a linked sheet), the notifications in order with their UIDs,
// element data requests with data arrived, failed loads, and include cycles that end.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/htmlayout/tests/html_test_window.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

// Loads pages from a map instead of real resources and writes down the notifications the view
// sends while it does so. The loader supplies the bytes for a URL, and the callback logs what
// happens and steps in twice, replacing a requested URL and patching a loaded page. Both work on
// the same resources object, which the fixture owns. The tests then compare the log as one text,
// so the order of the notifications counts, and look at the resulting element tree.
const std::string k_placeholder(39, ' ');

struct resources {
  std::map<std::wstring, std::string> pages;
  std::vector<std::string> journal;
};

// Looks the URL up exactly as asked for. A known page is handed over before the function returns;
// FALSE for an unknown one makes the load fail, as res:missing does.
BOOL CALLBACK test_loader(HWND window, LPCWSTR uri, UINT, LPVOID param) {
  auto* r = static_cast<resources*>(param);
  auto it = r->pages.find(uri);
  if (it == r->pages.end()) return FALSE;
  HTMLayoutDataReady(window, uri, reinterpret_cast<const BYTE*>(it->second.data()),
                     static_cast<DWORD>(it->second.size()));
  return TRUE;
}

LRESULT CALLBACK test_callback(UINT message, WPARAM, LPARAM lparam, LPVOID param) {
  auto* r = static_cast<resources*>(param);
  if (message != HL_WM_NOTIFY) return 0;
  // The header tells by its code which larger structure lparam points to, so it is read before the
  // cast.
  auto* header = reinterpret_cast<HL_NOTIFY_HEADER*>(lparam);
  switch (header->code) {
    case HLN_LOAD_DATA: {
      auto* load = reinterpret_cast<HL_LOAD_DATA*>(lparam);
      // Logged before the URL is replaced, so the journal shows res:alias as asked for and
      // res:intro as loaded.
      r->journal.push_back("load " + plx::platform::to_utf8(load->uri) + " kind " + std::to_string(load->kind));
      // Written in place over the old text. Both URLs have nine characters, so the new one needs
      // no more room than the old.
      if (std::wstring(load->uri) == L"res:alias") wcscpy(load->uri, L"res:intro");  // substituted
      break;
    }
    case HLN_DATA_LOADED: {
      auto* loaded = reinterpret_cast<HL_DATA_LOADED*>(lparam);
      r->journal.push_back("loaded " + plx::platform::to_utf8(loaded->uri) + " " + std::to_string(loaded->status) +
                           " " + std::to_string(loaded->size));
      // The setup window's patch: the include's placeholder becomes the first page.
      std::string bytes(reinterpret_cast<char*>(loaded->data), loaded->size);
      const std::size_t at = bytes.find(k_placeholder);
      // Patches the bytes in place, so the length of the page stays the same: nine of the 39
      // blanks become the URL and 30 remain after it. Pages without such a run of blanks are left
      // alone.
      if (at != std::string::npos) std::memcpy(loaded->data + at, "res:intro", 9);
      break;
    }
    case HLN_DOCUMENT_LOADED:
      // The id is the UID of the document's root element, which tells the frame's notifications
      // from the main document's.
      r->journal.push_back("document loaded " + std::to_string(header->id));
      break;
    case HLN_DOCUMENT_COMPLETE:
      r->journal.push_back("document complete " + std::to_string(header->id));
      break;
    default:
      break;
  }
  return 0;
}

class document_loading_test : public html_view_test {
 protected:
  void SetUp() override {
    html_view_test::SetUp();
    res_.pages[L"res:setup"] =
        "<html><head><link rel=\"stylesheet\" href=\"res:setup.css\"></head><body #body>"
        "<div .caption><span .hyper #help>?</span></div><include #page src=\"" + k_placeholder + "\"></include>"
        "<div #dlg_bottom><button #next>Next</button><button #close>Close</button></div></body></html>";
    res_.pages[L"res:setup.css"] = "body { margin: 0 }";
    res_.pages[L"res:intro"] =
        "<style>#body { behavior: ~PxBehav_Intro } .list > table > tr > th { width: 200dip }</style>"
        "<div .list><table><tr><th #head>x</th></tr></table></div><widget type=checkbox #cb></widget>";
    // This call names no window, unlike the callback below, so the loader has to be taken back
    // when the test ends.
    HTMLayoutSetDataLoader(test_loader, &res_);
    ASSERT_EQ(HTMLayoutSetCallback(window_, test_callback, &res_), HL_OK);
  }
  void TearDown() override {
    // The loader holds a pointer into this fixture object, which is gone after the test.
    HTMLayoutSetDataLoader(nullptr, nullptr);
    html_view_test::TearDown();
  }
  // Empties the journal as it returns it, so each call gives the lines since the one before. Tests
  // also call it just to drop lines.
  std::string journal() {
    std::string out;
    for (const std::string& line : res_.journal) out += line + "\n";
    res_.journal.clear();
    return out;
  }
  UINT uid(HELEMENT e) {
    UINT u = 0;
    HTMLayoutGetElementUID(e, &u);
    return u;
  }
  resources res_;
};

std::wstring document_url(HELEMENT e) {
  std::wstring out;
  // The text comes with its length through a callback. The lambda captures nothing, so that it
  // converts to a plain function pointer, and reaches out through the parameter.
  EXPECT_EQ(HTMLayoutGetElementDocumentUrl(
                e, [](LPCWSTR text, UINT n, LPVOID p) { static_cast<std::wstring*>(p)->assign(text, n); }, &out),
            HL_OK);
  return out;
}

TEST_F(document_loading_test, TheSetupWindowsRoadInSmall) {
  ASSERT_TRUE(load_page(window_, "<html><body><frame #main_frame src=\"res:setup\"></body></html>", L"res:main"));
  // Loading replaced the document, so the root is fetched again.
  root_ = root_of(window_);
  HELEMENT frame = find(L"main_frame");
  ASSERT_NE(frame, nullptr);
  HELEMENT frame_root = nullptr;
  ASSERT_EQ(HTMLayoutGetNthChild(frame, 0, &frame_root), HL_OK);
  ASSERT_NE(frame_root, nullptr);
  EXPECT_EQ(tag_of(frame_root), "html") << "the frame's only child is its document's root";
  // The linked sheet has a load line of kind 2 but no loaded line. The include has both, but no
  // document lines, as its content joins the frame's document.
  EXPECT_EQ(journal(),
            "load res:setup kind 0\n"
            "loaded res:setup 200 " + std::to_string(res_.pages[L"res:setup"].size()) + "\n"
            "load res:setup.css kind 2\n"
            "load res:intro kind 0\n"
            "loaded res:intro 200 " + std::to_string(res_.pages[L"res:intro"].size()) + "\n"
            "document loaded " + std::to_string(uid(frame_root)) + "\n"
            "document complete " + std::to_string(uid(frame_root)) + "\n"
            "document loaded " + std::to_string(uid(root_)) + "\n"
            "document complete " + std::to_string(uid(root_)) + "\n")
      << "inner documents first, the main document's complete last";
  // Starts as a value that is not null, so the null below must come from the call.
  HELEMENT parent = reinterpret_cast<HELEMENT>(1);
  HTMLayoutGetParentElement(root_, &parent);
  EXPECT_EQ(parent, nullptr);

  // One tree across the frame: the include's page is under the frame's body, reached from the main root.
  HELEMENT head = find(L"head");
  ASSERT_NE(head, nullptr) << "the patched include loaded res:intro";
  HELEMENT th = nullptr;
  // With depth 1 only head itself is tested. The child combinators ask for tr directly under
  // table, so a tbody added in between would leave th null.
  HTMLayoutSelectParentW(head, L".list > table > tr > th", 1, &th);
  EXPECT_EQ(th, head) << "no tbody";
  HELEMENT page = find(L"page");
  // Only the start is compared, as blanks of the placeholder follow the URL.
  EXPECT_EQ(attribute_of(page, "src").substr(0, 9), L"res:intro");
  HWND owner = nullptr;
  HTMLayoutGetElementHwnd(head, &owner, FALSE);
  EXPECT_EQ(owner, window_);

  // Each element answers its document's URL; selection stays inside an element's document.
  EXPECT_EQ(document_url(frame), L"res:main");
  // Content of an include answers the URL of the page that includes it, not res:intro.
  EXPECT_EQ(document_url(head), L"res:setup");
  EXPECT_EQ(document_url(frame_root), L"res:setup");
  int outside = 0;
  // The callback counts and returns FALSE to go on. Both selectors match elements inside the
  // frame, so a search that crossed into it would not give 0.
  HTMLayoutSelectElementsW(
      root_, L"th, #body", [](HELEMENT, LPVOID n) -> BOOL { return ++*static_cast<int*>(n), FALSE; }, &outside);
  EXPECT_EQ(outside, 0) << "the frame's document is not the main document's content for selectors";
  HELEMENT up = nullptr;
  // The same border holds on the way up: the search stops at the frame's root and does not reach
  // the frame element. The include is no such border, as the body outside it is found next.
  HTMLayoutSelectParentW(head, L"frame", 0, &up);
  EXPECT_EQ(up, nullptr);
  HTMLayoutSelectParentW(head, L"#body", 0, &up);
  EXPECT_NE(up, nullptr);
}

TEST_F(document_loading_test, RequestsFailuresSubstitutionsAndCycles) {
  ASSERT_TRUE(load_page(window_, "<html><body><frame #main_frame><p #target>old</p></body></html>"));
  root_ = root_of(window_);
  journal();

  // Data arrived reaches the initiator's handlers with the bytes and the status.
  data_arrival got;
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, &data_arrival::proc, &got, HANDLE_DATA_ARRIVED), HL_OK);
  // The fourth argument names the initiator, the element whose handlers are told of the data. The
  // results are checked right after, so the request has finished when it returns.
  ASSERT_EQ(HTMLayoutRequestElementData(find(L"target"), L"res:alias", HLRT_DATA_HTML, root_), HL_OK);
  EXPECT_EQ(journal(), "load res:alias kind 0\nloaded res:intro 200 " +
                           std::to_string(res_.pages[L"res:intro"].size()) + "\n")
      << "the callback substituted the URL";
  EXPECT_EQ(got.data, res_.pages[L"res:intro"]);
  EXPECT_EQ(got.status, 200u);
  EXPECT_NE(find(L"head"), nullptr) << "an element other than a frame takes the page as its content";
  EXPECT_EQ(text_of(find(L"target")).find(L"old"), std::wstring::npos);

  // Nothing arrives: status 1, length 0, the request fails and the element keeps its content.
  EXPECT_EQ(HTMLayoutRequestElementData(find(L"main_frame"), L"res:missing", HLRT_DATA_HTML, root_), HL_FAILED);
  EXPECT_EQ(journal(), "load res:missing kind 0\nloaded res:missing 1 0\n");
  // The initiator hears of the failure too, with the status that replaces the 200 above.
  EXPECT_EQ(got.status, 1u);

  // A page including itself ends within the resource budget; a frame holding itself within the nesting.
  res_.pages[L"res:loop"] = "<p>x</p><include src=\"res:loop\"></include>";
  res_.pages[L"res:frames"] = "<frame src=\"res:frames\">";
  EXPECT_EQ(HTMLayoutRequestElementData(find(L"target"), L"res:loop", HLRT_DATA_HTML, nullptr), HL_OK);
  EXPECT_EQ(HTMLayoutRequestElementData(find(L"main_frame"), L"res:frames", HLRT_DATA_HTML, nullptr), HL_OK);
  // Drops the many lines of the repeated loads.
  journal();
  int frames = 0, includes = 0;
  HL_ELEMENT_CALLBACK count = [](HELEMENT, LPVOID n) -> BOOL {
    ++*static_cast<int*>(n);
    return FALSE;
  };
  // This visit does enter the documents of frames, unlike the selector search in the other test;
  // otherwise it would find main_frame alone. The lower bounds show that nesting really took place
  // before it was cut off.
  HTMLayoutVisitElements(root_, "frame", nullptr, nullptr, count, &frames, 0);
  HTMLayoutVisitElements(root_, "include", nullptr, nullptr, count, &includes, 0);
  EXPECT_GT(frames, 2);
  EXPECT_LE(frames, 18) << "the main frame and at most sixteen nested ones";
  EXPECT_GT(includes, 2);
  EXPECT_LE(includes, 513);
  // No page res:x exists, yet the answer is not HL_FAILED: the kind 9 is refused as a parameter,
  // not as a load that failed.
  EXPECT_EQ(HTMLayoutRequestElementData(find(L"target"), L"res:x", 9, nullptr), HL_BAD_PARAMETER);
}

}  // namespace
