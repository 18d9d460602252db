// Elements: counted lifetime, attributes and content.
#include "platform/htmlayout/tree/element.h"

#include <mutex>
#include <unordered_set>

#include "platform/htmlayout/styles/element_style.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

namespace {

// Holds the element tree: elements with attributes and an ordered content list in which an entry
// is either text or a child. Lifetime is counted: create enters an element in this shared, locked
// set, the last release takes it out and deletes it, and from_handle uses the set to tell a live
// handle from a stale address. A parent owns one count on each child, taken over when the child is
// added and released by clear_content. Changes to attributes and content go through changed, which
// tells the owner, if there is one, that styles may differ.
struct live_set {
  std::mutex lock;
  std::unordered_set<const void*> elements;
};

live_set& live() {
  static live_set* s = new live_set;  // outlives every module static that may still release elements
  return *s;
}

// Folds the ASCII letters alone, whatever the locale, so bytes of other characters compare as they
// are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Climbs to the element marked as document root or, in a detached tree, to the topmost element.
// The result is therefore never null, and a caller that needs a real document has to look at
// document_root.
const element* document_of(const element* e) {
  while (!e->document_root && e->parent()) e = e->parent();
  return e;
}

element::element(std::string tag) : tag_(std::move(tag)) {}

element* element::create(std::string tag) {
  element* e = new element(std::move(tag));
  std::lock_guard<std::mutex> g(live().lock);
  live().elements.insert(e);
  return e;
}

// The address is looked up and not read, so any value can be passed in. No count is taken: the
// pointer stays good just as long as someone else holds one.
element* element::from_handle(const void* handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> g(live().lock);
  return live().elements.count(handle) ? static_cast<element*>(const_cast<void*>(handle)) : nullptr;
}

element::~element() { clear_content(); }

void element::changed() {
  // A detached element has no owner, and its changes concern nobody.
  if (owner) owner->styles_changed();
}

void element::add_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }

void element::release() {
  // fetch_sub returns the value before the subtraction, so 1 means that this was the last count.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    // The element leaves the set before it is deleted, so from_handle cannot find a freed one. The
    // block ends the lock before the delete, because the destructor releases the children, and
    // their release takes the same lock, which is not recursive.
    std::lock_guard<std::mutex> g(live().lock);
    live().elements.erase(this);
  }
  delete this;
}

bool element::tag_is(std::string_view name) const { return same_name(tag_, name); }

// The pointer leads into the attribute list and holds until the next attribute is added or
// removed.
const std::wstring* element::find_attribute(std::string_view name) const {
  for (const attribute& a : attributes_)
    if (same_name(a.name, name)) return &a.value;
  return nullptr;
}

void element::set_attribute(std::string_view name, std::wstring value) {
  for (attribute& a : attributes_)
    if (same_name(a.name, name)) {
      // The stored name keeps its first spelling: setting "TITLE" on an element with "Title"
      // changes the value alone.
      a.value = std::move(value);
      changed();
      return;
    }
  attributes_.push_back({std::string(name), std::move(value)});
  changed();
}

bool element::remove_attribute(std::string_view name) {
  for (auto it = attributes_.begin(); it != attributes_.end(); ++it)
    if (same_name(it->name, name)) {
      attributes_.erase(it);
      changed();
      return true;
    }
  return false;
}

bool element::has_class(std::wstring_view name) const {
  const std::wstring* classes = find_attribute("class");
  if (!classes || name.empty()) return false;
  std::wstring_view rest = *classes;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(L" \t\r\n\f");
    if (start == std::wstring_view::npos) break;
    rest.remove_prefix(start);
    // The last word has no separator after it; min turns that "not found" into the rest of the
    // string. For "Word other" the words tried are "Word" and "other", whole and case-sensitive,
    // so "oth" is not found.
    const std::size_t end = std::min(rest.find_first_of(L" \t\r\n\f"), rest.size());
    if (rest.substr(0, end) == name) return true;
    rest.remove_prefix(end);
  }
  return false;
}

// The list is a copy, so the tree may change while a caller walks it, but the pointers in it carry
// no counts.
std::vector<element*> element::children() const {
  std::vector<element*> out;
  for (const content_node& n : content_)
    if (n.child) out.push_back(n.child);
  return out;
}

std::size_t element::child_count() const {
  std::size_t count = 0;
  for (const content_node& n : content_) count += n.child != nullptr;
  return count;
}

element* element::nth_child(std::size_t n) const {
  // n goes down at child entries alone, since && skips the right side for text. With text, b,
  // text, i and n = 1, b lowers n to 0 and i is returned.
  for (const content_node& c : content_)
    if (c.child && n-- == 0) return c.child;
  return nullptr;
}

// 0 means the first child but also no parent, so a caller that cares must check the parent first,
// as sibling does.
std::size_t element::index_in_parent() const {
  if (!parent_) return 0;
  std::size_t index = 0;
  for (const content_node& c : parent_->content_) {
    if (c.child == this) return index;
    index += c.child != nullptr;
  }
  return 0;
}

element* element::sibling(int step) const {
  if (!parent_) return nullptr;
  const std::size_t index = index_in_parent();
  // The index is unsigned: 0 - 1 would wrap to a huge number. Going past the other end needs no
  // check, as nth_child answers null.
  if (step < 0 && index == 0) return nullptr;
  return parent_->nth_child(step < 0 ? index - 1 : index + 1);
}

std::wstring element::inner_text() const {
  // An explicit stack: the depth of the tree is bounded by the parser, not by this walk.
  std::wstring out;
  std::vector<std::pair<const element*, std::size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [e, next] = stack.back();
    if (next == e->content_.size()) {
      stack.pop_back();
      continue;
    }
    // next refers into the top of the stack and must be advanced before the push below, which may
    // move the stack's storage and leave the reference dangling.
    const content_node& n = e->content_[next++];
    if (n.child)
      stack.push_back({n.child, 0});
    else
      out += n.text;
  }
  return out;
}

void element::append_text(std::wstring text) {
  if (text.empty()) return;
  changed();
  // Text that follows text is joined to it, so appending in pieces gives one entry.
  if (!content_.empty() && !content_.back().child)
    content_.back().text += text;
  else
    content_.push_back({std::move(text), nullptr});
}

// Takes over the caller's count instead of adding one. The child must already be out of any former
// parent, whose content would otherwise still list it.
void element::append_child(element* child) {
  child->parent_ = this;
  content_.push_back({{}, child});
  changed();
}

void element::insert_child(element* child, std::size_t index) {
  child->parent_ = this;
  changed();
  std::size_t seen = 0;
  // The index counts children and skips text. With text, a, b and index 1, the new child goes
  // right before b; an index past the last child puts it at the end.
  for (auto it = content_.begin(); it != content_.end(); ++it)
    if (it->child && seen++ == index) {
      content_.insert(it, content_node{{}, child});
      return;
    }
  content_.push_back({{}, child});
}

// The count the parent held passes to the caller along with the pointer, so nothing is released
// here. The answer is null when the element is not a child of this one.
element* element::take_child(element* child) {
  for (auto it = content_.begin(); it != content_.end(); ++it)
    if (it->child == child) {
      content_.erase(it);
      child->parent_ = nullptr;
      changed();
      return child;
    }
  return nullptr;
}

void element::clear_content() {
  std::vector<content_node> old;
  // The list is emptied before anything is released, so code that runs during a release sees an
  // element without content.
  old.swap(content_);
  if (!old.empty()) changed();
  for (content_node& n : old)
    if (n.child) {
      // A child that someone else holds survives the release, and must not point to a parent that
      // may be gone.
      n.child->parent_ = nullptr;
      n.child->release();
    }
}

void element::move_content_from(element& from, bool at_start) {
  std::vector<content_node> moved;
  moved.swap(from.content_);
  changed();
  // The counts move along with the entries, so each child needs just its new parent, with no
  // add_ref or release.
  for (content_node& n : moved)
    if (n.child) n.child->parent_ = this;
  content_.insert(at_start ? content_.begin() : content_.end(), std::make_move_iterator(moved.begin()),
                  std::make_move_iterator(moved.end()));
}

// Copies tag, attributes and content, going down recursively. The copy has no parent, and its
// count belongs to the caller; for inner copies that count goes straight to append_child.
element* element::clone() const {
  element* copy = create(tag_);
  copy->attributes_ = attributes_;
  for (const content_node& n : content_) {
    if (n.child)
      copy->append_child(n.child->clone());
    else
      copy->append_text(n.text);
  }
  return copy;
}

}  // namespace plx::htmlayout
