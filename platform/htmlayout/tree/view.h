// A window's view: the element tree of its document, the per-window UIDs of the elements in it, the
// window's thread, and what its styles need (the window's sheet, the marks that say they must be resolved
// again). Views are found by window in a process-wide registry.
//
// UIDs: an element gets a fresh UID each time it enters the view's document; numbers are never reused while
// the view lives, so a UID kept by a caller never names another element.
//
// Threading: the registry is safe from any thread; a view itself is used only on its window's thread.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

struct style_sheet;    // platform/htmlayout/styles/style_sheet.h
struct network_table;  // platform/htmlayout/loading/network_loads.h

// Deepest nesting the tree holds: the parser appends deeper content to the element at this depth and
// insertions that would pass it are refused, so that no walk follows a depth that input sets.
constexpr std::size_t k_max_depth = 256;

class view {
 public:
  view(HWND window, DWORD thread);
  ~view();
  view(const view&) = delete;
  view& operator=(const view&) = delete;

  // The view of `window`, attached on first use (null for no window), or the existing one only.
  static view* attach(HWND window);
  static view* find(HWND window);
  // Frees the window's view: its document leaves it and the tree is released.
  static void destroy(HWND window);

  HWND window() const { return window_; }
  DWORD thread() const { return thread_; }
  element* root() const { return root_; }
  const std::wstring& base_url() const { return base_url_; }

  // Replaces the document with `root` (taking over the caller's reference).
  void set_document(element* root, std::wstring base_url);
  // Gives `e` and its descendants this view and fresh UIDs; takes them out again (marking them deleted when
  // they leave for good: their handles then answer "not in a document").
  void adopt(element* e);
  void abandon(element* e, bool deleted = false);
  element* by_uid(UINT uid) const;

  std::vector<handler_entry> window_handlers;  // in attach order

  // Events posted to elements of this view, delivered one per posted window message, in post order; each
  // holds a reference on its target and source.
  struct posted_event {
    element* target;
    UINT code;
    element* source;
    UINT_PTR reason;
  };
  std::deque<posted_event> posted;
  // Element timers by their window timer id; each holds a reference on its element.
  struct element_timer {
    element* target;
    UINT_PTR id;
  };
  std::map<UINT_PTR, element_timer> timers;
  UINT_PTR next_timer_id = 0x4C00;

  // The focus element, held while it has the focus.
  element* focus = nullptr;
  // The mouse (events/mouse_input.h): the elements under it with the hover state (the deepest first) and
  // the element a left press started on, each held.
  std::vector<element*> hover;
  element* pressed = nullptr;
  // Hosted controls (controls/hosted_controls.h): each element offered to the callback, held, and the
  // window it got (null: none).
  struct hosted_control {
    element* owner;
    HWND window;
    bool hidden;  // hidden by the view while the element has no box
  };
  std::vector<hosted_control> hosted;
  bool placing_controls = false;

  // The window's notification callback.
  LRESULT(CALLBACK* callback)(UINT, WPARAM, LPARAM, void*) = nullptr;
  void* callback_param = nullptr;
  // The data of the load in progress, filled by HTMLayoutDataReady (innermost load last).
  struct pending_load {
    std::wstring uri;
    bool supplied = false;
    std::string data;
  };
  std::vector<pending_load*> loads;
  // The engine's own network loads in flight (loading/network_loads.h); they end with the view.
  std::shared_ptr<network_table> network_loads;

  // Styles: any change to the tree, an attribute or a run-time style marks them (state bits are compared at
  // each resolution); a query or an update resolves them again first, and an update then binds behaviours.
  void styles_changed() {
    styles_dirty = true;
    bindings_dirty = true;
  }
  bool styles_dirty = true;
  bool bindings_dirty = true;
  unsigned updates_running = 0;                     // nested updates (a handler's load updates again)
  std::shared_ptr<const style_sheet> window_sheet;  // HTMLayoutSetCSS, for the main document
  unsigned master_generation = 0;                   // of the process-wide master sheets last resolved
  std::map<UINT, UINT> options;                     // HTMLayoutSetOption, kept
  unsigned style_resolutions = 0;                   // counts resolutions, so that the layout sees every one
  std::shared_ptr<void> layout;                     // the render back end's state (render/page_layout.h)

 private:
  HWND window_;
  DWORD thread_;
  element* root_ = nullptr;
  std::wstring base_url_;
  UINT next_uid_ = 1;
  std::unordered_map<UINT, element*> by_uid_;
};

// `e` and its descendants in document order, each with a reference the caller releases (so that callbacks
// made on the way may change the tree).
std::vector<element*> held_in_document_order(element& e);

// Depth of `e` below its topmost ancestor (0 for a top element) and the height of its subtree (1 for a leaf).
std::size_t depth_of(const element* e);
std::size_t height_of(const element* e);

}  // namespace plx::htmlayout
