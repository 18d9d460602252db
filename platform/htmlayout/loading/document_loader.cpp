// Loading documents and resources with their notifications.
#include "platform/htmlayout/loading/document_loader.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/wide.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/parser/tree_builder.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/styles/behavior_binding.h"
#include "platform/htmlayout/styles/element_style.h"

namespace plx::htmlayout {

namespace {

struct loader_slot {
  std::mutex lock;
  HL_DATA_LOADER loader = nullptr;
  void* param = nullptr;
};

loader_slot& data_loader() {
  static loader_slot* s = new loader_slot;  // process-wide, used by every GUI thread until exit
  return *s;
}

// One load: the window, its resource budget, and whether the window's view went away on the way (a callback
// may destroy the window); then nothing more is touched.
struct load_context {
  view* v;
  HWND window;
  std::size_t resources = 0;
  bool gone = false;

  bool alive() {
    if (!gone && view::find(window) != v) gone = true;
    return !gone;
  }
  void notify(void* record) {
    if (alive() && v->callback)
      v->callback(HL_WM_NOTIFY, 0, reinterpret_cast<LPARAM>(record), v->callback_param);
  }
};

// URLs as written in attributes: blanks around them are no part of them (a page may hold a placeholder
// overwritten with a shorter URL).
std::wstring trimmed(const std::wstring& text) {
  const std::size_t start = text.find_first_not_of(L" \t\r\n\f");
  if (start == std::wstring::npos) return {};
  return text.substr(start, text.find_last_not_of(L" \t\r\n\f") - start + 1);
}

std::optional<std::string> fetch(load_context& c, const std::wstring& written, UINT kind, element* e,
                                 element* initiator) {
  if (!c.alive() || ++c.resources > k_max_resources) return std::nullopt;
  const std::wstring uri = trimmed(written);
  std::vector<wchar_t> buffer(HL_MAX_URL, L'\0');
  std::copy_n(uri.begin(), std::min<std::size_t>(uri.size(), HL_MAX_URL - 1), buffer.begin());
  view::pending_load pending;
  pending.uri = uri;
  c.v->loads.push_back(&pending);
  HL_LOAD_DATA request{{c.window, 0, HLN_LOAD_DATA}, buffer.data(), kind, to_handle(e), to_handle(initiator)};
  c.notify(&request);
  if (!c.alive()) return std::nullopt;  // the pending record left with the view
  buffer.back() = L'\0';
  pending.uri = buffer.data();  // as the callback may have substituted it
  if (!pending.supplied) {
    HL_DATA_LOADER loader = nullptr;
    void* param = nullptr;
    {
      std::lock_guard<std::mutex> g(data_loader().lock);
      loader = data_loader().loader;
      param = data_loader().param;
    }
    if (loader) loader(c.window, pending.uri.c_str(), kind, param);
  }
  if (!c.alive()) return std::nullopt;
  c.v->loads.erase(std::find(c.v->loads.begin(), c.v->loads.end(), &pending));
  std::optional<std::string> data;
  if (pending.supplied) data = std::move(pending.data);
  if (kind == HLRT_DATA_HTML) {
    HL_DATA_LOADED loaded{{c.window, 0, HLN_DATA_LOADED},
                          pending.uri.c_str(),
                          data ? reinterpret_cast<BYTE*>(data->data()) : nullptr,
                          data ? static_cast<DWORD>(data->size()) : 0,
                          kind,
                          data ? 200u : 1u};
    c.notify(&loaded);
    if (!c.alive()) return std::nullopt;
  }
  return data;
}

// The styles and the behaviours they name, then the word that the document is loaded and complete.
void document_notifications(load_context& c, element& root) {
  update_view(*c.v);
  if (!c.alive() || root.deleted) return;
  HL_NOTIFY_HEADER loaded{c.window, root.uid, HLN_DOCUMENT_LOADED};
  c.notify(&loaded);
  HL_NOTIFY_HEADER complete{c.window, root.uid, HLN_DOCUMENT_COMPLETE};
  c.notify(&complete);
}

void process_document(load_context& c, element& root, std::size_t nesting);

// Puts a loaded document into `frame` as its only child and loads what it needs.
void load_into_frame(load_context& c, element& frame, const std::string& bytes, const std::wstring& url,
                     std::size_t nesting) {
  const std::size_t depth = depth_of(&frame) + 1;
  if (depth + 1 >= k_max_depth || nesting >= k_max_frame_nesting) return;
  drop_content(frame);
  element* root = parse_document(bytes, depth);
  root->document_root = true;
  root->document_url = url;
  frame.append_child(root);
  if (frame.owner) frame.owner->adopt(root);
  process_document(c, *root, nesting + 1);
}

// Loads the includes, frames, style sheets and images under `root` (itself too unless `content_only`) in
// document order. Recursion only for frames, bounded by k_max_frame_nesting.
void load_resources(load_context& c, element& root, std::size_t nesting, bool content_only) {
  root.add_ref();
  std::vector<element*> held{&root};
  std::vector<element*> stack;
  if (content_only) {
    const std::vector<element*> kids = root.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      (*it)->add_ref();
      held.push_back(*it);
      stack.push_back(*it);
    }
  } else {
    stack.push_back(&root);
  }
  while (!stack.empty() && c.alive()) {
    element* at = stack.back();
    stack.pop_back();
    if (at->deleted) continue;
    const std::wstring* src = at->find_attribute("src");
    if (at->tag_is("include") && src) {
      if (std::optional<std::string> data = fetch(c, *src, HLRT_DATA_HTML, at, nullptr); data && !at->deleted) {
        drop_content(*at);
        element* holder = element::create("#fragment");
        parse_fragment(*data, holder, depth_of(at));
        const std::vector<element*> added = holder->children();
        at->move_content_from(*holder, false);
        holder->release();
        if (at->owner)
          for (element* kid : added) at->owner->adopt(kid);
      }
    } else if (at->tag_is("frame") && src && at != &root) {
      if (std::optional<std::string> data = fetch(c, *src, HLRT_DATA_HTML, at, nullptr); data && !at->deleted)
        load_into_frame(c, *at, *data, trimmed(*src), nesting);
      continue;  // the frame's document was processed as a document of its own
    } else if (at->tag_is("link")) {
      const std::wstring* rel = at->find_attribute("rel");
      const std::wstring* href = at->find_attribute("href");
      if (rel && href && *rel == L"stylesheet")
        if (std::optional<std::string> data = fetch(c, *href, HLRT_DATA_STYLE, at, nullptr); data && !at->deleted) {
          const std::wstring text = plx::platform::from_utf8(page_text(*data));
          style_of(*at).sheet = std::make_shared<const style_sheet>(parse_style_sheet(text));
          if (at->owner) at->owner->styles_changed();
        }
    } else if (at->tag_is("img") && src) {
      if (std::optional<std::string> data = fetch(c, *src, HLRT_DATA_IMAGE, at, nullptr); data && c.alive())
        render::set_image(*c.v, trimmed(*src), *data);
    }
    const std::vector<element*> kids = at->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      (*it)->add_ref();
      held.push_back(*it);
      stack.push_back(*it);
    }
  }
  for (element* e : held) e->release();
}

// A document's resources, then the word that it is loaded and complete.
void process_document(load_context& c, element& root, std::size_t nesting) {
  root.add_ref();
  load_resources(c, root, nesting, false);
  if (c.alive() && !root.deleted) document_notifications(c, root);
  root.release();
}

}  // namespace

void set_data_loader(HL_DATA_LOADER loader, void* param) {
  std::lock_guard<std::mutex> g(data_loader().lock);
  data_loader().loader = loader;
  data_loader().param = param;
}

void load_main_document(view& v, std::string_view bytes, std::wstring base_url) {
  element* root = parse_document(bytes);
  if (v.root()) detach_all_handlers(*v.root());  // the old document's handlers go before it does
  v.set_document(root, std::move(base_url));
  load_context c{&v, v.window()};
  process_document(c, *root, 0);
}

HLRESULT request_element_data(view& v, element& e, const std::wstring& url, UINT kind, element* initiator) {
  load_context c{&v, v.window()};
  e.add_ref();
  if (initiator) initiator->add_ref();
  std::optional<std::string> data = fetch(c, url, kind, &e, initiator);
  if (data && c.alive() && !e.deleted && kind == HLRT_DATA_HTML) {
    if (e.tag_is("frame")) {
      load_into_frame(c, e, *data, url, 0);
    } else {
      drop_content(e);
      parse_fragment(*data, &e, depth_of(&e));
      if (e.owner)
        for (element* kid : e.children()) e.owner->adopt(kid);
      load_resources(c, e, 0, true);
      if (c.alive()) update_view(*c.v);
    }
  }
  if (initiator && c.alive() && !initiator->deleted) {
    HL_DATA_ARRIVED_PARAMS arrived{to_handle(initiator), url.c_str(),
                                   data ? reinterpret_cast<const BYTE*>(data->data()) : nullptr,
                                   data ? static_cast<DWORD>(data->size()) : 0, kind, data ? 200u : 1u};
    call_handlers(*initiator, HANDLE_DATA_ARRIVED, &arrived);
  }
  if (initiator) initiator->release();
  e.release();
  return data ? HL_OK : HL_FAILED;
}

}  // namespace plx::htmlayout
