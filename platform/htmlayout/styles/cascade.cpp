// The cascade over a window's tree: a walk in document order with an explicit stack (parents before their
// children, so that inherited values are ready), every rule of the sheets that apply tried on each element.
#include "platform/htmlayout/styles/cascade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/gui/display/display_settings.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/styles/element_style.h"
#include "platform/htmlayout/styles/user_agent_sheet.h"

namespace plx::htmlayout {

namespace {

// Appends and reads both hold `lock`. The sheets are shared pointers to const data, so a
// resolution copies the list under the lock and then matches against it unlocked while another
// thread appends.
struct master_sheets {
  std::mutex lock;
  std::vector<std::shared_ptr<const style_sheet>> sheets;
  unsigned generation = 0;  // counts appends, so that every view resolves again after one
};

master_sheets& masters() {
  // Allocated once and never deleted, so no static destructor takes the list away from a GUI
  // thread still running at exit.
  static master_sheets* m = new master_sheets;  // process-wide, read by every GUI thread until exit
  return *m;
}

// These names are copied from the parent's computed values before any declaration is applied. Any
// other property reaches a child only through an explicit `inherit`.
constexpr std::string_view k_inherited[] = {"visibility", "font-family", "font-size", "font-weight", "font-style",
                                            "color",      "direction",   "cursor",    "text-align",  "white-space"};
// Only these are raised to 0 when negative; the names in k_lengths are turned into pixels too but
// keep their sign, so a margin of "-10" becomes "-10px".
constexpr std::string_view k_sizes[] = {"width", "height", "min-width", "min-height", "max-width", "max-height"};
constexpr std::string_view k_lengths[] = {"font-size",      "left",         "top",         "right",
                                          "bottom",         "margin-left",  "margin-top",  "margin-right",
                                          "margin-bottom",  "padding-left", "padding-top", "padding-right",
                                          "padding-bottom", "border-width", "text-indent", "border-spacing"};

template <std::size_t N>
bool one_of(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Whole numbers are written without decimals, others with two: 15dip at 120 DPI is 18.75 and gives
// "18.75px". The "px" suffix matters because an inherited font-size goes through normalize again
// in the child, and a pixel value is not scaled a second time.
std::wstring pixels_text(double px) {
  wchar_t buffer[64];
  if (std::floor(px) == px && std::fabs(px) < 1e9)
    std::swprintf(buffer, 64, L"%.0fpx", px);
  else
    std::swprintf(buffer, 64, L"%.2fpx", px);
  return buffer;
}

// Lengths in pixels; a negative size is 0.
void normalize(const std::string& name, std::wstring& value, unsigned dpi) {
  const bool size = one_of(k_sizes, name);
  if (!size && !one_of(k_lengths, name)) return;
  // A value that is no plain length, such as "auto" or "50%", gives nothing here and stays as
  // written.
  std::optional<double> px = length_in_pixels(value, dpi);
  if (!px) return;
  if (size && *px < 0) px = 0;
  value = pixels_text(*px);
}

// The sheet of a `style` element, read again only when its text changed.
const style_sheet* style_element_sheet(element& e) {
  // The parsed sheet is owned by the element's own style. The raw pointer returned stays good only
  // until the text changes or the style goes away, which is enough for one resolution.
  element_style& s = style_of(e);
  std::wstring text = e.inner_text();
  if (!s.sheet || s.sheet_source != text) {
    s.sheet = std::make_shared<const style_sheet>(parse_style_sheet(text));
    s.sheet_source = std::move(text);
  }
  return s.sheet.get();
}

// The sheets of the document whose root is `root`, in document order, without entering inner documents.
std::vector<const style_sheet*> document_sheets(element& root) {
  std::vector<const style_sheet*> out;
  std::vector<element*> stack{&root};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    // An inner document's root is skipped with its whole subtree; the test against `root` lets the
    // walk start at a root that is itself inside a frame.
    if (at != &root && at->document_root) continue;
    if (at->tag_is("style")) {
      out.push_back(style_element_sheet(*at));
      continue;
    }
    // A link contributes only once a sheet has been stored in its style; until then it is passed
    // over.
    if (at->tag_is("link") && at->style && at->style->sheet) out.push_back(at->style->sheet.get());
    const std::vector<element*> kids = at->children();
    // Pushed in reverse so that the first child is popped first. The order of the sheets decides
    // ties in the cascade, so it has to be document order.
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

// One declaration competing for an element, with its sort keys from strongest to weakest. `d`
// points into a sheet, the parsed style attribute or the run-time list, so all of these must stay
// unchanged until the values are copied out.
struct candidate {
  unsigned level;
  unsigned specificity;
  std::size_t order;
  const declaration* d;
};

// Levels of the cascade, lowest first.
unsigned level_of(unsigned origin, bool important) {
  // origin: 0 user agent, 1 author, 2 style attribute, 3 run-time
  static constexpr unsigned normal[] = {0, 1, 2, 3};
  // Together the two tables rank, from weakest: user agent 0, author 1, style attribute 2,
  // run-time 3, important author 4, important style attribute 5, important user agent 6. An
  // important author rule therefore beats a run-time property.
  static constexpr unsigned raised[] = {6, 4, 5, 3};
  return important ? raised[origin] : normal[origin];
}

// Computes all values of one element from scratch. The parent must have been resolved before it in
// the same walk, since its computed map is read for inheritance.
void resolve_one(element& e, const element* doc_root, const std::vector<const style_sheet*>& author, unsigned dpi) {
  std::vector<candidate> found;
  std::size_t order = 0;
  auto take = [&](const style_sheet& sheet, unsigned origin) {
    for (const style_rule& rule : sheet.rules) {
      // The count runs on across sheets, so with equal level and specificity a rule of a later
      // sheet wins.
      ++order;
      bool matched = false;
      unsigned best = 0;
      for (const style_rule::item& item : rule.items)
        if (matches(e, item.selector, doc_root)) {
          // A rule counts with its strongest matching alternative: for `div, #a` on a div with the
          // id a, that is 65536 from `#a` and not 1 from `div`.
          best = matched ? std::max(best, item.specificity) : item.specificity;
          matched = true;
        }
      if (!matched) continue;
      for (const declaration& d : rule.declarations) found.push_back({level_of(origin, d.important), best, order, &d});
    }
  };
  take(user_agent_sheet(), 0);
  for (const style_sheet* s : author) take(*s, 1);
  // Declared at function scope because `found` keeps pointers into it until the values are
  // applied.
  std::vector<declaration> inline_style;
  if (const std::wstring* attr = e.find_attribute("style")) inline_style = parse_declarations(*attr);
  for (const declaration& d : inline_style) found.push_back({level_of(2, d.important), 0, ++order, &d});
  element_style& style = style_of(e);
  for (const declaration& d : style.runtime) found.push_back({level_of(3, false), 0, ++order, &d});
  // Sorted weakest first, so that plain overwriting below leaves the strongest value. Declarations
  // of one rule have equal keys; the stable sort keeps them as written, and in `color: red; color:
  // blue` blue wins.
  std::stable_sort(found.begin(), found.end(), [](const candidate& a, const candidate& b) {
    if (a.level != b.level) return a.level < b.level;
    if (a.specificity != b.specificity) return a.specificity < b.specificity;
    return a.order < b.order;
  });

  // The root of a document has no parent for this purpose, so nothing is inherited from the
  // element that holds a frame.
  const element* parent = e.document_root ? nullptr : e.parent();
  const element_style* inherited = parent ? parent->style.get() : nullptr;
  std::map<std::string, std::wstring, std::less<>> computed;
  if (inherited)
    for (std::string_view name : k_inherited)
      if (auto it = inherited->computed.find(name); it != inherited->computed.end()) computed.insert(*it);
  for (const candidate& c : found) {
    // Both keywords drop what weaker declarations set. `inherit` then takes the parent's computed
    // value for whatever property it names, inherited by default or not; `initial` leaves the
    // property absent.
    if (c.d->value == L"inherit" || c.d->value == L"initial") {
      computed.erase(c.d->name);
      if (c.d->value == L"inherit" && inherited)
        if (auto it = inherited->computed.find(c.d->name); it != inherited->computed.end()) computed.insert(*it);
      continue;
    }
    computed[c.d->name] = c.d->value;
  }
  // Done after the cascade, so only winning values are converted.
  for (auto& [name, value] : computed) normalize(name, value, dpi);
  style.computed = std::move(computed);
  style.computed_ready = true;
  // Remembered so that states_changed can tell later whether state-dependent selectors may match
  // differently.
  style.resolved_state = element_state(e);
}

bool states_changed(element& root) {
  std::vector<element*> stack{&root};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    // An element without a style is one added since the last resolution, and it counts as a change
    // too.
    if (!at->style || at->style->resolved_state != element_state(*at)) return true;
    const std::vector<element*> kids = at->children();
    stack.insert(stack.end(), kids.begin(), kids.end());
  }
  return false;
}

}  // namespace

void append_master_sheet(std::wstring_view text) {
  // Parsed before the lock is taken, so other threads wait only for the append.
  auto sheet = std::make_shared<const style_sheet>(parse_style_sheet(text));
  std::lock_guard<std::mutex> g(masters().lock);
  masters().sheets.push_back(std::move(sheet));
  ++masters().generation;
}

std::optional<double> length_in_pixels(std::wstring_view value, unsigned dpi) {
  std::size_t i = 0;
  bool negative = false;
  // A minus may be the ASCII hyphen or U+2212; a plus is skipped and leaves the number positive.
  if (i < value.size() && (value[i] == L'-' || value[i] == L'+' || value[i] == L'\u2212'))
    negative = value[i++] != L'+';
  const std::size_t digits = i;
  double number = 0, scale = 0;
  for (; i < value.size(); ++i) {
    const wchar_t c = value[i];
    if (c >= L'0' && c <= L'9') {
      // `scale` is 0 before the point and then the divisor of the next digit: "1.25" adds 2/10 and
      // then 5/100. A second point ends the number and lands in the unit, so "1.2.3" is refused.
      if (scale) {
        number += (c - L'0') / scale;
        scale *= 10;
      } else {
        number = number * 10 + (c - L'0');
      }
      if (number > 1e9) return std::nullopt;
    } else if (c == L'.' && !scale) {
      scale = 10;
    } else {
      break;
    }
  }
  // At least one digit is needed: "", "-" and "." give nothing, while ".5" and "5." are read.
  if (i == digits || (i == digits + 1 && scale)) return std::nullopt;
  const std::wstring_view unit = value.substr(i);
  if (negative) number = -number;
  if (unit.empty() || unit == L"px") return number;
  // 200dip at 144 DPI is 200 * 144 / 96 = 300 pixels.
  if (unit == L"dip") return number * dpi / 96.0;
  return std::nullopt;
}

bool refresh_styles(view& v) {
  element* root = v.root();
  if (!root) return false;
  const auto master_copy = [](unsigned& generation) {
    std::lock_guard<std::mutex> g(masters().lock);
    generation = masters().generation;
    return masters().sheets;
  };
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> g(masters().lock);
    generation = masters().generation;
  }
  // The usual way out when nothing changed. The state walk comes last because it visits the tree,
  // while the other two tests only compare fields.
  if (!v.styles_dirty && generation == v.master_generation && !states_changed(*root)) return false;
  // Reads the generation again together with the sheets under one lock, so the number stored in
  // the view belongs to exactly the list used here. `held` also keeps those sheets alive for the
  // raw pointers below.
  std::vector<std::shared_ptr<const style_sheet>> held = master_copy(generation);
  v.styles_dirty = false;
  // Tells update_view that computed `behavior` values may have changed and the bindings must be
  // compared again.
  v.bindings_dirty = true;
  v.master_generation = generation;
  ++v.style_resolutions;
  if (v.window_sheet) held.push_back(v.window_sheet);
  const unsigned dpi = GetDpiForSystem();
  // The sheet list of each document is built once, at its first element, and shared by the rest of
  // that document.
  std::map<const element*, std::vector<const style_sheet*>> per_document;
  std::vector<element*> stack{root};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    element* doc = const_cast<element*>(document_of(at));
    auto it = per_document.find(doc);
    if (it == per_document.end()) {
      std::vector<const style_sheet*> sheets;
      for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i] != v.window_sheet || doc == root) sheets.push_back(held[i].get());
      for (const style_sheet* s : document_sheets(*doc)) sheets.push_back(s);
      it = per_document.emplace(doc, std::move(sheets)).first;
    }
    resolve_one(*at, doc, it->second, dpi);
    const std::vector<element*> kids = at->children();
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return true;
}

bool styled_visible(const element& e, const element* stop) {
  // `stop` itself is not tested, and neither is anything above it.
  for (const element* at = &e; at && at != stop; at = at->parent()) {
    if (!at->style || !at->style->computed_ready) {
      // Before the first resolution there are no computed values, so only the `hidden` attribute
      // can hide the element.
      if (at->find_attribute("hidden")) return false;
      continue;
    }
    const std::wstring* display = computed_property(*at, "display");
    const std::wstring* visibility = computed_property(*at, "visibility");
    if (display && *display == L"none") return false;
    if (visibility && (*visibility == L"hidden" || *visibility == L"collapse")) return false;
  }
  return true;
}

}  // namespace plx::htmlayout
