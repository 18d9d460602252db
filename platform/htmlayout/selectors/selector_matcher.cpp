// The selector matcher: right to left, remembering which (element, compound) pairs failed so that the
// descendant and sibling combinators never repeat work.
#include <set>
#include <utility>

#include "platform/htmlayout.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/selectors/selector.h"

namespace plx::htmlayout {

namespace {

bool attribute_holds(const std::wstring& have, wchar_t op, const std::wstring& want) {
  switch (op) {
    case 0: return true;
    case L'=': return have == want;
    case L'^': return !want.empty() && have.compare(0, want.size(), want) == 0;
    case L'$': return !want.empty() && have.size() >= want.size() &&
                      have.compare(have.size() - want.size(), want.size(), want) == 0;
    case L'*': return !want.empty() && have.find(want) != std::wstring::npos;
    case L'|': return have == want || (have.size() > want.size() && have.compare(0, want.size(), want) == 0 &&
                                       have[want.size()] == L'-');
    case L'~': {
      std::size_t at = 0;
      while (at < have.size()) {
        const std::size_t start = have.find_first_not_of(L" \t\r\n\f", at);
        if (start == std::wstring::npos) break;
        const std::size_t end = std::min(have.find_first_of(L" \t\r\n\f", start), have.size());
        if (have.compare(start, end - start, want) == 0) return !want.empty();
        at = end;
      }
      return false;
    }
    default: return false;
  }
}

bool simple_holds(const element& e, const simple_selector& s, const element* scope_root) {
  switch (s.kind) {
    case simple_selector::type: return e.tag_is(s.name);
    case simple_selector::id: {
      const std::wstring* id = e.find_attribute("id");
      return id && *id == s.value;
    }
    case simple_selector::class_name: return e.has_class(s.value);
    case simple_selector::attribute: {
      const std::wstring* have = e.find_attribute(s.name);
      return have && attribute_holds(*have, s.op, s.value);
    }
    case simple_selector::state: return (element_state(e) & s.state_bit) != 0;
    case simple_selector::enabled: return (element_state(e) & STATE_DISABLED) == 0;
    case simple_selector::first_child: return e.parent() && e.sibling(-1) == nullptr;
    case simple_selector::last_child: return e.parent() && e.sibling(+1) == nullptr;
    case simple_selector::empty: return e.content().empty();
    case simple_selector::root: return &e == scope_root;
  }
  return false;
}

bool compound_holds(const element& e, const compound_selector& c, const element* scope_root) {
  for (const simple_selector& s : c.parts)
    if (!simple_holds(e, s, scope_root)) return false;
  for (const compound_selector& n : c.negations)
    if (compound_holds(e, n, scope_root)) return false;  // negations hold no negations: depth one
  return true;
}

class matcher {
 public:
  matcher(const complex_selector& s, const element* scope_root) : s_(s), scope_root_(scope_root) {}

  // Whether `e` matches compounds[0..index] with compounds[index] on `e`. The recursion is bounded by the
  // compounds of the selector (k_max_compounds), never by the tree.
  bool match(const element* e, std::size_t index) {
    if (failed_.count({e, index})) return false;
    const bool ok = match_uncached(e, index);
    if (!ok) failed_.insert({e, index});
    return ok;
  }

 private:
  const element* up(const element* e) const { return e == scope_root_ ? nullptr : e->parent(); }

  bool match_uncached(const element* e, std::size_t index) {
    const compound_selector& c = s_.compounds[index];
    if (!compound_holds(*e, c, scope_root_)) return false;
    if (index == 0) return true;
    switch (c.combinator) {
      case L'>': {
        const element* p = up(e);
        return p && match(p, index - 1);
      }
      case L' ':
        for (const element* p = up(e); p; p = up(p))
          if (match(p, index - 1)) return true;
        return false;
      case L'+': {
        const element* p = e->sibling(-1);
        return p && match(p, index - 1);
      }
      case L'~':
        for (const element* p = e->sibling(-1); p; p = p->sibling(-1))
          if (match(p, index - 1)) return true;
        return false;
      default: return false;
    }
  }

  const complex_selector& s_;
  const element* scope_root_;
  std::set<std::pair<const element*, std::size_t>> failed_;
};

}  // namespace

bool matches(const element& e, const selector_list& list, const element* scope_root) {
  for (const complex_selector& item : list.items)
    if (!item.compounds.empty() && matcher(item, scope_root).match(&e, item.compounds.size() - 1)) return true;
  return false;
}

}  // namespace plx::htmlayout
