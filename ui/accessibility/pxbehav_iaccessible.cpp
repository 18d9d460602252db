// The per-element accessibility behaviour, and the walks that make a page accessible. Walks keep their own
// stack: the depth of a page is the markup's, not ours to recurse on.
#include "ui/accessibility/pxbehav_iaccessible.h"

#include <atomic>
#include <utility>

#include "ui/accessibility/acc_server.h"
#include "ui/accessibility/accessible_names.h"
#include "ui/accessibility/accessible_traits.h"
#include "ui/window/accessibility/accessible_objects.h"
#include "ui/window/element_lookup.h"

namespace plx::ui::accessibility {

namespace {

using htmlayout::dom_element;
using plx::ui::window::AttributeText;
using plx::ui::window::Matches;
using plx::ui::window::UidOf;

constexpr wchar_t kFactoryName[] = L"PxBehav_IAccFactory";

HELEMENT NthChild(HELEMENT element, UINT n) {
  HELEMENT child = nullptr;
  return HTMLayoutGetNthChild(element, n, &child) == HL_OK ? child : nullptr;
}

UINT ChildCount(HELEMENT element) {
  UINT count = 0;
  HTMLayoutGetChildrenCount(element, &count);
  return count;
}

// Calls `visit` for the descendants of `element` in document order; `visit` answers whether to go below the
// element it was given.
template <class Visit>
void WalkBelow(HELEMENT element, Visit&& visit) {
  std::vector<std::pair<dom_element, UINT>> stack;  // an element and its next child's index
  stack.emplace_back(dom_element(element), 0);
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    if (next >= ChildCount(at.get())) {
      stack.pop_back();
      continue;
    }
    dom_element child(NthChild(at.get(), next++));
    if (child && visit(child.get())) stack.emplace_back(std::move(child), 0);
  }
}

bool IsVisible(HELEMENT element) {
  BOOL visible = FALSE;
  HTMLayoutIsElementVisible(element, &visible);
  return visible != FALSE;
}

// The "behavior" style as the element has it now.
std::wstring BehaviorStyle(HELEMENT element) {
  std::wstring value;
  HTMLayoutGetStyleAttribute(
      element, "behavior", [](LPCWSTR text, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(text, length); },
      &value);
  return value;
}

std::atomic<unsigned long long> g_last_key{0};

}  // namespace

void EnsureAccessible(HELEMENT element) {
  if (!element) return;
  if (AccServer* server = AccServer::Of(element); server && server->Connected()) {
    server->Behaviour()->CollectChildren();
    return;
  }
  const std::wstring previous = BehaviorStyle(element);
  if (previous.find(kFactoryName) != std::wstring::npos) return;  // named already; the engine attaches it
  const std::wstring value = previous.empty() ? kFactoryName : std::wstring(kFactoryName) + L" " + previous;
  HTMLayoutSetStyleAttribute(element, "behavior", value.c_str());
}

void MakeAccessible(HELEMENT element) {
  if (!element) return;
  const auto visit = [](HELEMENT at) {
    const LONG role = GetAccessibleRole(at);
    if (role != 0) EnsureAccessible(at);
    return role != ROLE_SYSTEM_PUSHBUTTON;
  };
  if (visit(element)) WalkBelow(element, visit);
}

}  // namespace plx::ui::accessibility

using plx::ui::accessibility::AccLink;
using plx::ui::accessibility::AccRegistryEntry;
using plx::ui::accessibility::AccServer;

PxBehav_IAccessible::PxBehav_IAccessible(UINT subscription) : PxBehav("PxBehav_IAccessible", subscription) {}

PxBehav_IAccessible::~PxBehav_IAccessible() {
  if (link_) link_->behaviour = nullptr;
  if (server_) {
    PxAccessibleObjects::Unregister(window_, key_);
    server_->Release();
  }
}

void PxBehav_IAccessible::attached(HELEMENT element) {
  using namespace plx::ui::accessibility;
  if (server_) return;  // one element per behaviour
  element_ = htmlayout::dom_element(element);
  HTMLayoutGetElementHwnd(element, &window_, FALSE);
  link_ = std::make_shared<AccLink>();
  link_->behaviour = this;
  IAccessible* standard = nullptr;
  if (IsRoot(element))
    CreateStdAccessibleObject(window_, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&standard));
  server_ = new AccServer(link_, window_, standard);
  if (standard) standard->Release();
  key_ = std::to_wstring(++g_last_key);
  PxAccessibleObjects::Register(window_, key_, std::make_shared<AccRegistryEntry>(server_));
  HTMLayoutSetAttributeByName(element, "IAccPtr", key_.c_str());
  CollectChildren();
  name_ = AttachName(element);
  NotifyWinEvent(EVENT_OBJECT_SHOW, window_, static_cast<LONG>(plx::ui::window::UidOf(element)), CHILDID_SELF);
}

void PxBehav_IAccessible::detached(HELEMENT element) {
  PxBehav::detached(element);
  if (server_) {
    // The nearest accessible ancestor forgets this element.
    HELEMENT at = element;
    while (at && HTMLayoutGetParentElement(at, &at) == HL_OK && at) {
      AccServer* above = AccServer::Of(at);
      if (!above || !above->Connected()) continue;
      auto& siblings = above->Behaviour()->children_;
      std::erase_if(siblings, [&](const htmlayout::dom_element& e) { return e.get() == element; });
      break;
    }
    link_->behaviour = nullptr;
    PxAccessibleObjects::Unregister(window_, key_);
    server_->Release();
    server_ = nullptr;
    HTMLayoutSetAttributeByName(element, "IAccPtr", nullptr);
    NotifyWinEvent(EVENT_OBJECT_HIDE, window_, static_cast<LONG>(plx::ui::window::UidOf(element)), CHILDID_SELF);
  }
  delete this;
}

BOOL PxBehav_IAccessible::handle_focus(HELEMENT, HL_FOCUS_PARAMS& params) {
  if (params.code != (FOCUS_GOT | HL_SINKING) || !server_) return FALSE;
  HELEMENT focus = nullptr;
  HTMLayoutGetFocusElement(window_, &focus);
  if (!focus || params.target != focus) return FALSE;
  // A sub-item that is not the current one does not announce the focus it passes on.
  LPCWSTR cur = nullptr;
  const bool has_cur = HTMLayoutGetAttributeByName(element_.get(), "cur", &cur) == HL_OK && cur;
  if (plx::ui::window::Matches(element_.get(), L".sub") && !has_cur) return FALSE;
  NotifyWinEvent(EVENT_OBJECT_FOCUS, window_, static_cast<LONG>(plx::ui::window::UidOf(params.target)), CHILDID_SELF);
  return FALSE;
}

void PxBehav_IAccessible::CollectChildren() {
  using namespace plx::ui::accessibility;
  children_.clear();
  if (Role() == ROLE_SYSTEM_PUSHBUTTON) return;
  WalkBelow(element_.get(), [this](HELEMENT child) {
    if (GetAccessibleRole(child) != 0 && IsVisible(child)) {
      children_.emplace_back(child);
      return false;
    }
    return true;
  });
}

LONG PxBehav_IAccessible::Role() {
  if (!role_known_) {
    role_ = plx::ui::accessibility::GetAccessibleRole(element_.get());
    role_known_ = true;
  }
  return role_;
}

const std::wstring& PxBehav_IAccessible::RequestName() {
  name_ = plx::ui::accessibility::GetAccessibleName(element_.get(), Role());
  return name_;
}
