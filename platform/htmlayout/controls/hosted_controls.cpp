// Hosted controls.
#include "platform/htmlayout/controls/hosted_controls.h"

#include <algorithm>
#include <vector>

#include "platform/gui/window_objects.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/render/page_layout.h"

namespace plx::htmlayout {

namespace {

// Tells the callback; false when the view went away during the call.
bool notify(view& v, void* record) {
  const HWND window = v.window();
  if (v.callback) v.callback(HL_WM_NOTIFY, 0, reinterpret_cast<LPARAM>(record), v.callback_param);
  return view::find(window) == &v;
}

// Ends one entry (taken out of the list by the caller); false when the view went away.
bool destroy_one(view& v, view::hosted_control h) {
  bool alive = true;
  if (h.window) {
    const HWND window = v.window();
    HL_DESTROY_CONTROL record{{window, h.owner->uid, HLN_DESTROY_CONTROL}, to_handle(h.owner), h.window};
    alive = notify(v, &record);
    if (record.window && IsWindow(record.window)) DestroyWindow(record.window);
    alive = alive && view::find(window) == &v;
  }
  h.owner->release();
  return alive;
}

bool still_hosted(const view& v, const element& e) { return !e.deleted && e.owner == &v && is_hosted_control(e); }

// Offers `e`; false when the view went away.
bool offer(view& v, element& e) {
  e.add_ref();
  v.hosted.push_back({&e, nullptr, false});  // listed first, so that a nested layout never offers it twice
  const HWND window = v.window();
  HL_CREATE_CONTROL record{{window, e.uid, HLN_CREATE_CONTROL}, to_handle(&e), window, nullptr};
  if (!notify(v, &record)) return false;
  if (!record.created || !IsWindow(record.created)) return true;
  for (view::hosted_control& h : v.hosted)
    if (h.owner == &e) h.window = record.created;
  record.header.code = HLN_CONTROL_CREATED;
  return notify(v, &record);
}

void place(view& v, view::hosted_control& h) {
  const auto box = render::element_box(v, *h.owner, HL_CONTENT_BOX);
  if (!box) {
    if (!h.hidden) ShowWindow(h.window, SW_HIDE);
    h.hidden = true;
    return;
  }
  MoveWindow(h.window, box->left, box->top, box->right - box->left, box->bottom - box->top, TRUE);
  if (h.hidden) ShowWindow(h.window, SW_SHOWNA);
  h.hidden = false;
}

}  // namespace

bool is_hosted_control(const element& e) {
  if (!e.tag_is("widget") || control_type(e) != CTL_NO) return false;
  const std::wstring* type = e.find_attribute("type");
  return type && !type->empty();
}

void place_hosted_controls(view& v) {
  if (v.placing_controls || !v.root()) return;
  v.placing_controls = true;
  const HWND window = v.window();
  const auto alive = [&] { return view::find(window) == &v; };
  // Gone first: an element that left holds no window a new one could be confused with.
  for (std::size_t i = 0; i < v.hosted.size();) {
    if (still_hosted(v, *v.hosted[i].owner)) {
      ++i;
      continue;
    }
    const view::hosted_control h = v.hosted[i];
    v.hosted.erase(v.hosted.begin() + static_cast<std::ptrdiff_t>(i));
    if (!destroy_one(v, h)) return;
  }
  const std::vector<element*> order = held_in_document_order(*v.root());
  bool gone = false;
  for (element* e : order) {
    if (gone || !still_hosted(v, *e)) continue;
    const bool offered = std::any_of(v.hosted.begin(), v.hosted.end(),
                                     [e](const view::hosted_control& h) { return h.owner == e; });
    if (!offered && !offer(v, *e)) gone = true;
  }
  for (element* e : order) e->release();
  if (gone || !alive()) return;
  for (std::size_t i = 0; i < v.hosted.size(); ++i) {
    if (!v.hosted[i].window || !still_hosted(v, *v.hosted[i].owner)) continue;
    if (!IsWindow(v.hosted[i].window)) {
      v.hosted[i].window = nullptr;  // the host destroyed it: nothing to place or destroy
      continue;
    }
    place(v, v.hosted[i]);
    if (!alive()) return;
  }
  v.placing_controls = false;
}

void destroy_hosted_controls(view& v) {
  while (!v.hosted.empty()) {
    const view::hosted_control h = v.hosted.back();
    v.hosted.pop_back();
    if (!destroy_one(v, h)) return;
  }
}

}  // namespace plx::htmlayout
