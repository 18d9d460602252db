// Views by window, their documents and UIDs.
#include "platform/htmlayout/tree/view.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/gui/desktops/windows_desktop.h"
#include "platform/htmlayout/styles/style_sheet.h"
#include "platform/processes/threads/threads.h"

namespace plx::htmlayout {

namespace {

// Keeps one view per window in a process-wide map and moves element trees into and out of those
// views. The lock guards the map alone: attach and find hand out plain pointers that stay valid
// until destroy takes the window's entry out. A document enters through set_document, which sends
// the old tree through abandon and the new one through adopt, so that an element's owner, its UID
// and the by_uid_ index change together. Those walks, and the held list made for callbacks, share
// for_each_in and so see elements in the same order.
struct registry {
  std::mutex lock;
  std::map<HWND, std::unique_ptr<view>> views;
};

// Allocated once and never deleted, so no static destructor can take the map away from a window
// destroyed late.
registry& views() {
  static registry* r = new registry;  // used until the last window's destruction at process exit
  return *r;
}

// Preorder walk with its own stack instead of recursion, so tree depth costs heap and not call
// stack. The children are read after the visit, so the visit may change them but must leave `at`
// alive; the stacked pointers hold no reference.
template <typename Visit>
void for_each_in(element* e, Visit&& visit) {
  std::vector<element*> stack{e};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    visit(at);
    const std::vector<element*> kids = at->children();
    // Pushed in reverse so that the first child is popped first: for e with children A and B, and
    // A1 inside A, the visits go e, A, A1, B.
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
}

}  // namespace

view::view(HWND window, DWORD thread) : window_(window), thread_(thread) {}

// Gives back each reference the view's queues, timers and input state hold, then lets the document
// go. The released pointers stay in their containers, so nothing may read those afterwards. The
// private members still exist while this body runs, which set_document relies on.
view::~view() {
  for (const posted_event& p : posted) {
    p.target->release();
    // An event may have been posted without a source; its target is always there.
    if (p.source) p.source->release();
  }
  for (const auto& [window_id, t] : timers) t.target->release();
  if (focus) focus->release();
  for (element* e : hover) e->release();
  if (pressed) pressed->release();
  for (const hosted_control& h : hosted) h.owner->release();
  // Clears `owner` throughout the tree, so an element that outlives the view through a handle does
  // not keep a pointer to it.
  set_document(nullptr, {});
}

// Answers null for a null or dead window handle before the map is touched, so such handles leave
// no entry behind.
view* view::attach(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  registry& r = views();
  std::lock_guard<std::mutex> g(r.lock);
  // The lookup inserts an empty slot for a new window. Lookup and filling happen under one lock,
  // so two threads attaching the same window at once get the same view.
  std::unique_ptr<view>& slot = r.views[window];
  // Records the thread that created the window, which need not be the calling one.
  if (!slot) slot = std::make_unique<view>(window, GetWindowThreadProcessId(window, nullptr));
  return slot.get();
}

view* view::find(HWND window) {
  registry& r = views();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.views.find(window);
  return it == r.views.end() ? nullptr : it->second.get();
}

void view::destroy(HWND window) {
  // Declared outside the locked block so that the view is destroyed after the lock is released.
  // The mutex is not recursive: a destructor that led back to attach or find with the lock held
  // would deadlock. By then the entry is erased, so find already answers null for the window.
  std::unique_ptr<view> gone;
  {
    registry& r = views();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.views.find(window);
    if (it == r.views.end()) return;
    gone = std::move(it->second);
    r.views.erase(it);
  }
}

// A null root leaves the view without a document, though base_url is still stored.
void view::set_document(element* root, std::wstring base_url) {
  if (root_) {
    element* old = root_;
    // Cleared first, so that root() does not answer the outgoing tree while it is being taken
    // apart.
    root_ = nullptr;
    // Must come before the release, which may free the tree: the walk needs live elements, and
    // by_uid_ would otherwise keep pointers to freed ones.
    abandon(old, true);
    old->release();
  }
  base_url_ = std::move(base_url);
  root_ = root;
  if (root_) {
    root_->document_root = true;
    // Copied from the member, because the parameter has been moved from by now.
    root_->document_url = base_url_;
    adopt(root_);
  }
}

// Numbers the subtree in document order. In a new view a document of three elements gets 1, 2 and
// 3, and its replacement starts at 4. The old UID is overwritten, so an element still indexed by a
// view has to go through abandon first, or its former entry would remain.
void view::adopt(element* e) {
  styles_changed();
  for_each_in(e, [this](element* at) {
    at->owner = this;
    at->uid = next_uid_++;
    by_uid_[at->uid] = at;
  });
}

// Leaves `uid` as it was; only the index entry and the owner go, so the old number finds nothing
// until adopt assigns another.
void view::abandon(element* e, bool deleted) {
  styles_changed();
  for_each_in(e, [this, deleted](element* at) {
    // Set ahead of the owner test, so elements of the subtree that are in no view are marked as
    // well.
    if (deleted) at->deleted = true;
    // UIDs are unique per view only: without this test, an element numbered 5 by another view
    // would erase this view's own entry 5.
    if (at->owner != this) return;
    by_uid_.erase(at->uid);
    at->owner = nullptr;
  });
}

// The pointer comes without a reference. Numbering starts at 1, so 0, the value of an element
// never adopted, finds nothing.
element* view::by_uid(UINT uid) const {
  auto it = by_uid_.find(uid);
  return it == by_uid_.end() ? nullptr : it->second;
}

// The whole list is taken before the caller acts on it, so an element that a callback removes is
// still in it and still alive; one added meanwhile is not.
std::vector<element*> held_in_document_order(element& e) {
  std::vector<element*> order;
  for_each_in(&e, [&order](element* at) {
    at->add_ref();
    order.push_back(at);
  });
  return order;
}

// Counts the parent links above `e`, which must not be null: for p in body in html the answer is
// 2.
std::size_t depth_of(const element* e) {
  std::size_t depth = 0;
  for (const element* at = e->parent(); at; at = at->parent()) ++depth;
  return depth;
}

// Largest level reached, counting `e` itself as 1, so ul > li > b gives 3. Text runs add nothing,
// as only child elements are followed. Placed under a parent at depth 2, that subtree would have
// its deepest element at depth 2 + 3 = 5.
std::size_t height_of(const element* e) {
  std::size_t height = 0;
  std::vector<std::pair<const element*, std::size_t>> stack{{e, 1}};
  while (!stack.empty()) {
    // Copied out of the stack, since pop_back destroys the entry.
    auto [at, level] = stack.back();
    stack.pop_back();
    height = std::max(height, level);
    // Siblings are visited last to first here, which makes no difference to a maximum.
    for (const element* kid : at->children()) stack.push_back({kid, level + 1});
  }
  return height;
}

}  // namespace plx::htmlayout
