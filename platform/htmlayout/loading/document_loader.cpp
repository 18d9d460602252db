// Loading documents and resources with their notifications.
#include "platform/htmlayout/loading/document_loader.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <vector>

#include "platform/base/wide.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/loading/network_loads.h"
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

// One load: the window, the resource budget of the load that started it (network loads carry it on), and
// whether the window's view went away on the way (a callback may destroy the window); then nothing more is
// touched.
struct load_context {
  view* v;
  HWND window;
  std::shared_ptr<std::size_t> resources = std::make_shared<std::size_t>(0);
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

// Pages may come from the network: what they name loads only from the resources or the network, never from
// the local files or another scheme.
bool loadable(const std::wstring& url) {
  if (is_network_url(url)) return true;
  return url.size() >= 4 && std::towlower(url[0]) == L'r' && std::towlower(url[1]) == L'e' &&
         std::towlower(url[2]) == L's' && url[3] == L':';
}

// Data loaded, before a page is parsed (the handler may patch `data` in place); false when the view went.
bool notify_loaded(load_context& c, const std::wstring& uri, std::string* data, UINT kind, UINT status) {
  if (kind != HLRT_DATA_HTML) return c.alive();
  HL_DATA_LOADED loaded{{c.window, 0, HLN_DATA_LOADED},
                        uri.c_str(),
                        data ? reinterpret_cast<BYTE*>(data->data()) : nullptr,
                        data ? static_cast<DWORD>(data->size()) : 0,
                        kind,
                        status};
  c.notify(&loaded);
  return c.alive();
}

// What became of a request: the data, or a network load that completes later on the view's thread.
struct fetched {
  std::optional<std::string> data;
  bool pending = false;
  std::wstring url;  // as the page named it, resolved against its document's address
};

fetched fetch(load_context& c, const std::wstring& written, UINT kind, element* e, element* initiator,
              std::size_t nesting, bool requested) {
  if (!c.alive() || ++*c.resources > k_max_resources) return {};
  const std::wstring uri = resolve_reference(e ? document_of(e)->document_url : std::wstring(), trimmed_url(written));
  if (!loadable(uri)) {
    notify_loaded(c, uri, nullptr, kind, 1);
    return {};
  }
  std::vector<wchar_t> buffer(HL_MAX_URL, L'\0');
  std::copy_n(uri.begin(), std::min<std::size_t>(uri.size(), HL_MAX_URL - 1), buffer.begin());
  view::pending_load pending;
  pending.uri = uri;
  c.v->loads.push_back(&pending);
  HL_LOAD_DATA request{{c.window, 0, HLN_LOAD_DATA}, buffer.data(), kind, to_handle(e), to_handle(initiator)};
  c.notify(&request);
  if (!c.alive()) return {};  // the pending record left with the view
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
  if (!c.alive()) return {};
  c.v->loads.erase(std::find(c.v->loads.begin(), c.v->loads.end(), &pending));
  fetched out;
  out.url = uri;
  if (pending.supplied) {
    out.data = std::move(pending.data);
  } else if (is_network_url(pending.uri)) {
    if (e) e->add_ref();
    if (initiator) initiator->add_ref();
    start_network_load(*c.v, {pending.uri, kind, e, initiator, nesting, c.resources, requested});
    out.pending = true;
    return out;
  }
  if (!notify_loaded(c, pending.uri, out.data ? &*out.data : nullptr, kind, out.data ? 200u : 1u)) return {};
  return out;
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
void load_resources(load_context& c, element& root, std::size_t nesting, bool content_only);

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

// Puts arrived data where it belongs: a frame's document, an include's content (any element's, when its data
// was asked for), a linked sheet or an image. `walk_content`: the new content's own resources are loaded here
// (else the caller's walk reaches them).
void take_data(load_context& c, element& e, UINT kind, const std::string& data, const std::wstring& url,
               std::size_t nesting, bool requested, bool walk_content) {
  if (e.deleted || !c.alive()) return;
  if (kind == HLRT_DATA_HTML && e.tag_is("frame")) {
    load_into_frame(c, e, data, url, nesting);
  } else if (kind == HLRT_DATA_HTML && (requested || e.tag_is("include"))) {
    drop_content(e);
    element* holder = element::create("#fragment");
    parse_fragment(data, holder, depth_of(&e));
    const std::vector<element*> added = holder->children();
    e.move_content_from(*holder, false);
    holder->release();
    if (e.owner)
      for (element* kid : added) e.owner->adopt(kid);
    if (walk_content) {
      load_resources(c, e, nesting, true);
      if (c.alive()) update_view(*c.v);
    }
  } else if (kind == HLRT_DATA_STYLE && !requested && e.tag_is("link")) {
    const std::wstring text = plx::platform::from_utf8(page_text(data));
    style_of(e).sheet = std::make_shared<const style_sheet>(parse_style_sheet(text));
    if (e.owner) e.owner->styles_changed();
  } else if (kind == HLRT_DATA_IMAGE && !requested && e.tag_is("img")) {
    // The layout finds an image by its src as written (a callback may have loaded it from another URL).
    if (const std::wstring* src = e.find_attribute("src")) render::set_image(*c.v, trimmed_url(*src), data);
  }
}

// Data arrived, to the handlers of the element that asked.
void data_arrived(load_context& c, element* initiator, const std::wstring& url, const std::string* data,
                  UINT kind, UINT status) {
  if (!initiator || !c.alive() || initiator->deleted) return;
  HL_DATA_ARRIVED_PARAMS arrived{to_handle(initiator), url.c_str(),
                                 data ? reinterpret_cast<const BYTE*>(data->data()) : nullptr,
                                 data ? static_cast<DWORD>(data->size()) : 0, kind, status};
  call_handlers(*initiator, HANDLE_DATA_ARRIVED, &arrived);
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
    // What the element loads, if anything: an include's content, a frame's document, a sheet, an image.
    const bool frame = at->tag_is("frame") && src && at != &root;
    const std::wstring* url = nullptr;
    UINT kind = HLRT_DATA_HTML;
    if ((at->tag_is("include") && src) || frame) {
      url = src;
    } else if (at->tag_is("link")) {
      const std::wstring* rel = at->find_attribute("rel");
      const std::wstring* href = at->find_attribute("href");
      if (rel && href && *rel == L"stylesheet") url = href, kind = HLRT_DATA_STYLE;
    } else if (at->tag_is("img") && src) {
      url = src, kind = HLRT_DATA_IMAGE;
    }
    if (url)
      if (const fetched f = fetch(c, *url, kind, at, nullptr, nesting, false); f.data)
        take_data(c, *at, kind, *f.data, f.url, nesting, false, false);
    if (frame) continue;  // the frame's document was processed as a document of its own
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

std::wstring trimmed_url(const std::wstring& text) {
  const std::size_t start = text.find_first_not_of(L" \t\r\n\f");
  if (start == std::wstring::npos) return {};
  return text.substr(start, text.find_last_not_of(L" \t\r\n\f") - start + 1);
}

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
  fetched f = fetch(c, url, kind, &e, initiator, 0, true);
  if (!f.pending) {
    if (f.data) take_data(c, e, kind, *f.data, f.url, 0, true, true);
    data_arrived(c, initiator, url, f.data ? &*f.data : nullptr, kind, f.data ? 200u : 1u);
  }
  if (initiator) initiator->release();
  e.release();
  return f.data || f.pending ? HL_OK : HL_FAILED;
}

bool finish_network_load(view& v, UINT message, LPARAM lparam) {
  std::optional<finished_load> finished = take_finished_load(v, message, lparam);
  if (!finished) return false;
  network_load& load = finished->load;
  std::string* data = finished->result.data ? &*finished->result.data : nullptr;
  load_context c{&v, v.window(), load.budget};
  if (notify_loaded(c, load.url, data, load.kind, finished->result.status) && data && load.target &&
      load.target->owner == &v) {
    // A document is of the address that answered: a redirect's target, not the address asked for.
    const std::wstring answered =
        finished->result.url.empty() ? load.url : plx::platform::from_utf8(finished->result.url);
    take_data(c, *load.target, load.kind, *data, answered, load.nesting, load.requested, true);
    if (load.kind == HLRT_DATA_STYLE && c.alive()) update_view(v);
  }
  if (load.requested) data_arrived(c, load.initiator, load.url, data, load.kind, finished->result.status);
  if (load.target) load.target->release();
  if (load.initiator) load.initiator->release();
  return true;
}

}  // namespace plx::htmlayout
