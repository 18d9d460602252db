// The element tree of a window: counted handles, UIDs, navigation, content changes and the thread rule.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/htmlayout/tests/html_test_window.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

// Drives the engine's C interface on one small page and checks what the calls return and what the
// tree holds afterwards. A test borrows handles with find, changes the tree and reads it back
// through uid, text_of or html_of. Where an element must outlive its place in the document, the
// test takes a count with HTMLayout_UseElement and gives it back with HTMLayout_UnuseElement. The
// tests share this page, so its eight elements (html, body, two p, b, ul, two li) are behind the
// literal counts below.
constexpr const char* k_page =
    "<html><body #body><p #one>one</p><p #two .x>two<b #bold>b</b></p><ul #list><li>a</li><li>b</li></ul></body></html>";

class element_tree_test : public html_view_test {
 public:
  std::string page() const override { return k_page; }
  // Gives 0 for an element that is in no document, and the call still answers HL_OK then. EXPECT
  // is used because ASSERT needs a function that returns void.
  UINT uid(HELEMENT e) {
    UINT u = 0;
    EXPECT_EQ(HTMLayoutGetElementUID(e, &u), HL_OK);
    return u;
  }
};

TEST_F(element_tree_test, NavigationAndUidsCoverTheDocument) {
  HELEMENT two = find(L"two");
  ASSERT_NE(two, nullptr);
  HELEMENT parent = nullptr, prev = nullptr, next = nullptr, child = nullptr, body = find(L"body");
  EXPECT_EQ(HTMLayoutGetParentElement(two, &parent), HL_OK);
  EXPECT_EQ(parent, body);
  EXPECT_EQ(HTMLayoutGetPrevSibling(two, &prev), HL_OK);
  EXPECT_EQ(prev, find(L"one"));
  EXPECT_EQ(HTMLayoutGetNextSibling(two, &next), HL_OK);
  EXPECT_EQ(next, find(L"list"));
  // Starts at 9, which is not a possible answer here, so a call that leaves the variable alone
  // cannot pass.
  UINT index = 9, count = 0;
  EXPECT_EQ(HTMLayoutGetElementIndex(two, &index), HL_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(HTMLayoutGetChildrenCount(find(L"list"), &count), HL_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(HTMLayoutGetNthChild(two, 0, &child), HL_OK);
  EXPECT_EQ(child, find(L"bold"));
  // An index past the end is not an error: the call answers HL_OK and writes null. child still
  // holds the b element from the call before, so the null must have been written.
  EXPECT_EQ(HTMLayoutGetNthChild(two, 5, &child), HL_OK);
  EXPECT_EQ(child, nullptr);
  HELEMENT up = nullptr;
  EXPECT_EQ(HTMLayoutGetParentElement(root_, &up), HL_OK);
  EXPECT_EQ(up, nullptr);

  // Every element has its own UID, and the window finds it by that UID.
  std::set<UINT> uids;
  int visited = 0;
  // The callback is a plain function pointer, so its lambda can capture nothing; what it needs
  // travels through the LPVOID argument in this struct.
  struct walk {
    element_tree_test* self;
    std::set<UINT>* uids;
    int* visited;
  } w{this, &uids, &visited};
  HTMLayoutVisitElements(
      root_, nullptr, nullptr, nullptr,
      [](HELEMENT e, LPVOID p) -> BOOL {
        auto* w = static_cast<walk*>(p);
        const UINT u = w->self->uid(e);
        w->uids->insert(u);
        ++*w->visited;
        HELEMENT again = nullptr;
        HTMLayoutGetElementByUID(w->self->window_, u, &again);
        EXPECT_EQ(again, e);
        // FALSE goes on with the walk, TRUE ends it.
        return FALSE;
      },
      &w, 0);
  // The root itself is visited too: html, body, p, p, b, ul, li, li. The set reaching the same
  // size shows that no UID came twice.
  EXPECT_EQ(visited, 8);
  EXPECT_EQ(uids.size(), 8u);
  EXPECT_EQ(uids.count(0), 0u);

  HWND owner = nullptr;
  EXPECT_EQ(HTMLayoutGetElementHwnd(two, &owner, FALSE), HL_OK);
  EXPECT_EQ(owner, window_);
  // The visit by tag and attribute value, stopping where the callback says.
  int ps = 0;
  // The upper-case "P" finds the lower-case p elements. The callback returns TRUE at its first
  // call, so ps stays 1 although the page has two.
  HTMLayoutVisitElements(
      root_, "P", nullptr, nullptr, [](HELEMENT, LPVOID p) -> BOOL { return ++*static_cast<int*>(p) == 1; }, &ps, 0);
  EXPECT_EQ(ps, 1);
  EXPECT_EQ(by_id(root_, L"TWO"), nullptr) << "values keep their case";
}

TEST_F(element_tree_test, HandlesOutliveDeletionAndUidsAreNeverReused) {
  HELEMENT two = find(L"two");
  HELEMENT bold = find(L"bold");
  const UINT bold_uid = uid(bold);
  // bold lies inside two, so deleting two also releases the tree's count on bold. This extra count
  // is what keeps the element alive for the checks below.
  ASSERT_EQ(HTMLayout_UseElement(bold), HL_OK);
  ASSERT_EQ(HTMLayoutDeleteElement(two), HL_OK);
  HELEMENT found = nullptr;
  EXPECT_EQ(HTMLayoutGetElementByUID(window_, bold_uid, &found), HL_OK);
  EXPECT_EQ(found, nullptr);
  UINT count = 0;
  // Two different refusals follow: a live element outside the document answers HL_NOT_IN_DOCUMENT,
  // and a handle whose element is freed answers HL_INVALID_HANDLE.
  EXPECT_EQ(HTMLayoutGetChildrenCount(bold, &count), HL_NOT_IN_DOCUMENT) << "the used handle is still valid";
  EXPECT_EQ(tag_of(bold), "b");
  EXPECT_EQ(HTMLayout_UnuseElement(bold), HL_OK);
  EXPECT_EQ(HTMLayoutGetChildrenCount(bold, &count), HL_INVALID_HANDLE) << "gone with its last handle";
  // An address that was never an element is refused like a freed one.
  EXPECT_EQ(HTMLayoutGetChildrenCount(reinterpret_cast<HELEMENT>(&count), &count), HL_INVALID_HANDLE);

  // A reload gives new UIDs, above every earlier one; held handles of the old document are out of it.
  HELEMENT one = find(L"one");
  HTMLayout_UseElement(one);
  const UINT old_uid = uid(one);
  ASSERT_TRUE(load_page(window_, k_page));
  // The reload replaced the root element, so the fixture's copy has to be fetched again before it
  // is used.
  root_ = root_of(window_);
  // Five elements follow #one in the page. If UIDs are handed out in document order, old_uid + 5
  // is the last one of the old page, and the new one must lie above it.
  EXPECT_GT(uid(find(L"one")), old_uid + 5);
  EXPECT_EQ(HTMLayoutGetParentElement(one, &found), HL_NOT_IN_DOCUMENT);
  HTMLayout_UnuseElement(one);
}

TEST_F(element_tree_test, ContentChangesKeepTheTreeWhole) {
  HELEMENT list = find(L"list");
  // Replacing the content: a fragment's html and body wrappers go, their children stay.
  const std::string fragment = "<html><body><li #n1>x</li><li #n2>y</li></body></html>";
  ASSERT_EQ(HTMLayoutSetElementHtml(list, reinterpret_cast<const BYTE*>(fragment.data()),
                                    static_cast<DWORD>(fragment.size()), HL_REPLACE_CONTENT),
            HL_OK);
  EXPECT_EQ(html_of(list), "<ul id=\"list\"><li id=\"n1\">x</li><li id=\"n2\">y</li></ul>");
  EXPECT_NE(uid(find(L"n1")), 0u) << "new content joins the document";

  HELEMENT made = nullptr;
  // The new element comes with a count that belongs to the caller; it is given back near the end
  // of this part, when the tree holds the element as well.
  ASSERT_EQ(HTMLayoutCreateElement("li", L"z", &made), HL_OK);
  EXPECT_EQ(uid(made), 0u) << "detached";
  ASSERT_EQ(HTMLayoutInsertElement(made, list, 0), HL_OK);
  EXPECT_NE(uid(made), 0u);
  // Index 0 puts "z" before the "x" and "y" of the fragment.
  EXPECT_EQ(text_of(list), L"zxy");
  HELEMENT clone = nullptr;
  ASSERT_EQ(HTMLayoutCloneElement(list, &clone), HL_OK);
  EXPECT_EQ(html_of(clone), html_of(list));
  HTMLayout_UseElement(list);  // held across its moves: no document holds it on the way
  // The target is a detached copy of list itself, so list leaves the document and becomes the
  // first child of its own clone.
  EXPECT_EQ(HTMLayoutInsertElement(list, clone, 0), HL_OK) << "an element moves into a detached one";
  HELEMENT root_clone_parent = nullptr;
  EXPECT_EQ(HTMLayoutGetParentElement(list, &root_clone_parent), HL_OK);
  EXPECT_EQ(root_clone_parent, clone);
  EXPECT_EQ(uid(list), 0u) << "out of the document with it";
  // clone is now the parent of list, so putting it under list would close a ring.
  EXPECT_EQ(HTMLayoutInsertElement(clone, list, 0), HL_BAD_PARAMETER) << "no cycles";
  EXPECT_EQ(HTMLayoutInsertElement(root_, find(L"body"), 0), HL_BAD_PARAMETER) << "the root stays";
  // Taking list out of the clone first means that freeing the clone below does not touch it.
  EXPECT_EQ(HTMLayoutDetachElement(list), HL_OK);
  // body has two elements left, so index 99 is past the end and the element goes last.
  EXPECT_EQ(HTMLayoutInsertElement(list, find(L"body"), 99), HL_OK) << "at the end";
  EXPECT_EQ(HTMLayout_UnuseElement(made), HL_OK);
  // This is the clone's last count, so it is freed here with the copies inside it. made and list
  // live on, held by the tree, which the text check below confirms.
  EXPECT_EQ(HTMLayout_UnuseElement(clone), HL_OK);
  EXPECT_EQ(HTMLayout_UnuseElement(list), HL_OK);
  EXPECT_EQ(text_of(find(L"list")), L"zxy");

  // The length is in characters, 5 for "<new>". The string becomes text and is not parsed, so it
  // is written back with its brackets escaped.
  ASSERT_EQ(HTMLayoutSetElementInnerText16(find(L"one"), L"<new>", 5), HL_OK);
  EXPECT_EQ(html_of(find(L"one")), "<p id=\"one\">&lt;new&gt;</p>");
  ASSERT_EQ(HTMLayoutSetAttributeByName(find(L"one"), "Title", L"t"), HL_OK);
  ASSERT_EQ(HTMLayoutSetAttributeByName(find(L"one"), "TITLE", L"u"), HL_OK) << "one attribute, any case";
  UINT attributes = 0;
  HTMLayoutGetAttributeCount(find(L"one"), &attributes);
  // The id and one title: the second call replaced the value and added nothing. The name keeps the
  // spelling of the first call, "Title", and sits at index 1 because attributes stay in the order
  // they were added.
  EXPECT_EQ(attributes, 2u);
  LPCSTR name = nullptr;
  LPCWSTR value = nullptr;
  ASSERT_EQ(HTMLayoutGetNthAttribute(find(L"one"), 1, &name, &value), HL_OK);
  EXPECT_STREQ(name, "Title");
  EXPECT_STREQ(value, L"u");
  EXPECT_EQ(HTMLayoutGetNthAttribute(find(L"one"), 2, &name, &value), HL_BAD_PARAMETER);
  ASSERT_EQ(HTMLayoutSetAttributeByName(find(L"one"), "title", nullptr), HL_OK);
  EXPECT_EQ(attribute_of(find(L"one"), "title"), L"<none>");

  // Inserting past the depth limit is refused.
  HELEMENT deepest = find(L"one");
  // Each round nests one more div in the last one, starting from #one on the third level. The
  // exact round of the refusal is left open; it must come after 200 and before the loop runs out.
  for (int i = 0; i < 300; ++i) {
    HELEMENT d = nullptr;
    HTMLayoutCreateElement("div", nullptr, &d);
    const HLRESULT r = HTMLayoutInsertElement(d, deepest, 0);
    // The count is given back whatever the insertion answered. After a success the tree keeps d
    // alive, so it can serve as the next deepest; after a refusal this frees it.
    HTMLayout_UnuseElement(d);
    if (r != HL_OK) {
      EXPECT_EQ(r, HL_BAD_PARAMETER);
      EXPECT_GT(i, 200);
      break;
    }
    deepest = d;
    ASSERT_LT(i, 299) << "never refused";
  }
}

TEST_F(element_tree_test, StatesAndTheWindowsThreadRule) {
  HELEMENT two = find(L"two");
  UINT state = 0;
  ASSERT_EQ(HTMLayoutSetElementState(two, STATE_CHECKED | STATE_FOCUS, 0, TRUE), HL_OK);
  // The second argument names bits to set, the third bits to clear. CHECKED and FOCUS, then plus
  // CURRENT and minus FOCUS, leaves CHECKED and CURRENT.
  ASSERT_EQ(HTMLayoutSetElementState(two, STATE_CURRENT, STATE_FOCUS, TRUE), HL_OK);
  ASSERT_EQ(HTMLayoutGetElementState(two, &state), HL_OK);
  EXPECT_EQ(state, STATE_CHECKED | STATE_CURRENT);
  // An empty value is enough: the presence of the attribute counts.
  HTMLayoutSetAttributeByName(two, "disabled", L"");
  HTMLayoutGetElementState(two, &state);
  EXPECT_TRUE(state & STATE_DISABLED) << "the attribute sets the state";

  // Another thread is told "invalid window" for the window and its elements.
  struct probe {
    HWND window;
    HELEMENT element;
    // Both start as HL_OK, so a thread that wrote nothing would fail the checks.
    HLRESULT root = HL_OK, state = HL_OK;
  } p{window_, two};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID param) -> DWORD {
        auto* p = static_cast<probe*>(param);
        HELEMENT root = nullptr;
        UINT s = 0;
        // The thread just records its results; they are compared after the wait, on the test's own
        // thread. p is on this stack, so the wait must come before the function can leave.
        p->root = HTMLayoutGetRootElement(p->window, &root);
        p->state = HTMLayoutGetElementState(p->element, &s);
        return 0;
      },
      &p, 0, nullptr);
  ASSERT_NE(t, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(p.root, HL_INVALID_HWND);
  EXPECT_EQ(p.state, HL_INVALID_HWND);

  // WM_DESTROY frees the view: the held handle stays valid and is out of the document.
  HTMLayout_UseElement(two);
  // Starts as TRUE, so FALSE shows that the procedure wrote it and lets the message go on.
  BOOL handled = TRUE;
  // The message goes straight to the engine's procedure, without DestroyWindow. The refusal below
  // therefore comes from the missing view, not from a missing window.
  HTMLayoutProcND(window_, WM_DESTROY, 0, 0, &handled);
  EXPECT_FALSE(handled);
  HELEMENT root = nullptr;
  EXPECT_EQ(HTMLayoutGetRootElement(window_, &root), HL_INVALID_HWND);
  UINT count = 0;
  EXPECT_EQ(HTMLayoutGetChildrenCount(two, &count), HL_NOT_IN_DOCUMENT);
  HTMLayout_UnuseElement(two);
}

}  // namespace
