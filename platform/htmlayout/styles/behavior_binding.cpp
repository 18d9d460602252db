// Binding behaviours after a resolution, in document order.
#include "platform/htmlayout/styles/behavior_binding.h"

#include <algorithm>

#include "platform/base/wide.h"
#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/controls/control_clicks.h"
#include "platform/htmlayout/controls/select_controls.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/styles/cascade.h"
#include "platform/htmlayout/styles/css_script.h"
#include "platform/htmlayout/styles/element_style.h"

namespace plx::htmlayout {

namespace {

constexpr std::size_t k_max_behaviors = 32;  // names of one element
constexpr int k_max_passes = 4;
constexpr unsigned k_max_nested_updates = 4;

// The built-in clickable behaviour: Enter and Space on the element click it.
BOOL CALLBACK clickable_proc(LPVOID, HELEMENT handle, UINT group, LPVOID params) {
  if (group != HANDLE_KEY) return FALSE;
  auto* key = static_cast<HL_KEY_PARAMS*>(params);
  element* e = element::from_handle(handle);
  if (!e || key->code != KEY_DOWN || key->target != handle) return FALSE;
  if (key->key_code != VK_RETURN && key->key_code != VK_SPACE) return FALSE;
  return click_element(*e) ? TRUE : FALSE;
}

// The handler the window gives for `name` (none when it answers nothing).
handler_entry ask_window(view& v, element& e, const std::string& name) {
  if (name == "clickable") return {clickable_proc, nullptr, HANDLE_KEY};
  if (!v.callback) return {};
  HL_ATTACH_BEHAVIOR record{{v.window(), e.uid, HLN_ATTACH_BEHAVIOR}, to_handle(&e), name.c_str(), nullptr, nullptr, 0};
  v.callback(HL_WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&record), v.callback_param);
  return {record.element_proc, record.element_tag, record.element_event_groups};
}

// One element: gone names detached, came names attached; answers false when the view went away.
bool bind_element(view& v, HWND window, element& e) {
  const std::wstring* value = computed_property(e, "behavior");
  const std::vector<std::string> wanted = value ? behavior_names(*value) : std::vector<std::string>{};
  element_style& s = style_of(e);
  for (std::size_t i = s.behaviors.size(); i-- > 0;) {
    if (std::find(wanted.begin(), wanted.end(), s.behaviors[i].first) != wanted.end()) continue;
    const handler_entry h = s.behaviors[i].second;
    s.behaviors.erase(s.behaviors.begin() + static_cast<std::ptrdiff_t>(i));
    if (!h.proc) continue;  // a name the window gave nothing for
    detach_handler(e, h);
    if (view::find(window) != &v) return false;
    if (e.deleted || !e.style) return true;
    i = std::min(i, s.behaviors.size());
  }
  for (const std::string& name : wanted) {
    if (e.deleted || e.owner != &v) return true;
    auto have = std::find_if(s.behaviors.begin(), s.behaviors.end(), [&](const auto& b) { return b.first == name; });
    if (have != s.behaviors.end()) continue;
    const handler_entry h = ask_window(v, e, name);
    if (view::find(window) != &v) return false;
    if (e.deleted || e.owner != &v) continue;
    // A name the window gave nothing for is kept too, so that it is asked again only once it went and came.
    s.behaviors.push_back({name, h});
    if (h.proc) attach_handler(e, h);
    if (view::find(window) != &v) return false;
  }
  if (!e.deleted && e.owner == &v && !s.resolved) {
    s.resolved = true;
    take_initial_state(e);
    if (const std::wstring* script = computed_property(e, "assigned!")) {
      const std::wstring copy = *script;  // the script may change the styles it came from
      run_css_script(e, copy);
    }
    if (view::find(window) != &v) return false;
  }
  return true;
}

// Every element of the view's tree in document order; answers false when the view went away.
bool bind_behaviors(view& v) {
  v.bindings_dirty = false;
  if (!v.root()) return true;
  const HWND window = v.window();
  const std::vector<element*> order = held_in_document_order(*v.root());
  bool alive = true;
  for (element* at : order) {
    if (alive && !at->deleted && at->owner == &v) alive = bind_element(v, window, *at);
    at->release();
  }
  return alive;
}

}  // namespace

bool is_clickable(const element& e) {
  for (const handler_entry& h : e.handlers)
    if (h.proc == clickable_proc) return true;
  return false;
}

std::vector<std::string> behavior_names(std::wstring_view value) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < value.size() && out.size() < k_max_behaviors) {
    while (at < value.size() && (value[at] == L' ' || value[at] == L',' || value[at] == L'\t' ||
                                 value[at] == L'\n' || value[at] == L'\r'))
      ++at;
    const std::size_t start = at;
    while (at < value.size() && value[at] != L' ' && value[at] != L',' && value[at] != L'\t' &&
           value[at] != L'\n' && value[at] != L'\r')
      ++at;
    std::wstring_view word = value.substr(start, at - start);
    if (!word.empty() && word.front() == L'~') word.remove_prefix(1);
    if (word.empty()) continue;
    std::string name = plx::platform::to_utf8(word);
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

void update_view(view& v) {
  // A handler may load a page (which updates) while an update runs: nested updates bind what the load
  // brought before its notifications, up to a bound that no cycle of handlers passes.
  if (v.updates_running >= k_max_nested_updates) return;
  const HWND window = v.window();
  ++v.updates_running;
  for (int pass = 0; pass < k_max_passes; ++pass) {
    refresh_styles(v);
    if (!v.bindings_dirty) break;
    if (!bind_behaviors(v)) return;  // the window's view went away on the way
  }
  if (view::find(window) == &v) --v.updates_running;
}

}  // namespace plx::htmlayout
