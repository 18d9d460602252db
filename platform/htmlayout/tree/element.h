// An element of the engine's tree: its tag and attributes as written, its content (text runs and child
// elements in order), its state bits and its place in a window's document (view and UID).
//
// Lifetime: an element is counted; its parent holds one reference on it and every used handle one more, and
// the last release frees it together with its content. Every live element is in a process-wide set, so that a
// handle that was never an element, or whose element is gone, is told apart safely.
//
// Threading: the counts and the live set may be touched from any thread; everything else belongs to the
// thread of the element's window (or the one thread using a detached element).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

struct hl_element;  // the handle type of the C interface

namespace plx::htmlayout {

class view;
struct element_style;  // platform/htmlayout/styles/element_style.h

struct attribute {
  std::string name;   // as written
  std::wstring value;
};

class element;

// An event handler attached to an element (or a window): called with its tag for the groups of its mask.
struct handler_entry {
  BOOL(CALLBACK* proc)(void* tag, ::hl_element* element, UINT group, void* params) = nullptr;
  void* tag = nullptr;
  UINT mask = 0;
  bool operator==(const handler_entry& o) const { return proc == o.proc && tag == o.tag; }
};

// One piece of content: a text run or an element.
struct content_node {
  std::wstring text;
  element* child = nullptr;  // non-null for an element
};

class element {
 public:
  explicit element(std::string tag);
  element(const element&) = delete;
  element& operator=(const element&) = delete;

  static element* create(std::string tag);  // one reference, held by the caller
  // The element behind a handle, or null when the handle names no live element.
  static element* from_handle(const void* handle);

  void add_ref();
  void release();

  const std::string& tag() const { return tag_; }
  bool tag_is(std::string_view name) const;  // without case

  // Attributes: names without case. set() with a value replaces or appends; remove() answers whether one went.
  const std::vector<attribute>& attributes() const { return attributes_; }
  const std::wstring* find_attribute(std::string_view name) const;
  void set_attribute(std::string_view name, std::wstring value);
  bool remove_attribute(std::string_view name);
  bool has_class(std::wstring_view name) const;

  // Content.
  const std::vector<content_node>& content() const { return content_; }
  std::vector<element*> children() const;
  std::size_t child_count() const;
  element* nth_child(std::size_t n) const;
  std::size_t index_in_parent() const;  // among the parent's child elements
  element* sibling(int step) const;     // -1 previous, +1 next
  element* parent() const { return parent_; }
  std::wstring inner_text() const;

  // Appends text or an element (taking over the caller's reference on it) at the end of the content.
  void append_text(std::wstring text);
  void append_child(element* child);
  // Inserts `child` (taking over the caller's reference) before the index-th child element (at the end when
  // the index is past the last).
  void insert_child(element* child, std::size_t index);
  // Takes `child` out of the content; the reference the content held goes to the caller.
  element* take_child(element* child);
  // Drops the whole content, releasing the children.
  void clear_content();
  // Moves the whole content of `from` (a holder element) to the start or the end of this element's content.
  void move_content_from(element& from, bool at_start);
  // A deep copy, detached, with one reference for the caller; states, UIDs and views are not copied.
  element* clone() const;

  UINT state = 0;
  UINT uid = 0;
  view* owner = nullptr;   // the window's view while the element is in its document
  bool deleted = false;    // deleted while a handle still held it
  std::vector<handler_entry> handlers;  // in attach order
  bool document_root = false;            // the root of a document (the window's or a frame's)
  std::wstring document_url;             // for a document root: the URL it was loaded from
  std::wstring value_text;               // the string of the last value answered (valid until the next)
  std::wstring held_value;               // the value an element without a built-in control holds
  UINT held_type = 0;
  double held_number = 0;
  // Built-in controls' own state: an edit's text selection in wide characters (clamped to the text when used,
  // so the defaults put the caret at the end), and the option that was current when a drop-down's popup
  // opened (its index among the options, -1 for none), restored when the popup is cancelled.
  std::size_t selection_start = static_cast<std::size_t>(-1);
  std::size_t selection_end = static_cast<std::size_t>(-1);
  long popup_origin = -1;
  std::unique_ptr<element_style> style;  // computed and run-time styles; made on first use

 private:
  ~element();
  void changed();  // marks the view's styles as needing a new resolution

  std::atomic<long> refs_{1};
  std::string tag_;
  std::vector<attribute> attributes_;
  std::vector<content_node> content_;
  element* parent_ = nullptr;
};

// The root of the document `e` belongs to (a frame's document ends at its root), or its topmost ancestor.
const element* document_of(const element* e);

// Case-insensitive comparison of ASCII names.
bool same_name(std::string_view a, std::string_view b);

}  // namespace plx::htmlayout
