// The accessibility of a page: every element with an accessible role gets its own behaviour,
// `PxBehav_IAccessible`, which owns the element's COM server (`AccServer`), keeps the element's accessible
// children (in document order; elements without a role give their accessible descendants instead) and raises
// the MSAA show, hide and focus events with the element's UID as object id. `MakeAccessible` walks a page
// and `EnsureAccessible` names the factory "PxBehav_IAccFactory" in an element's "behavior" style, so that
// the engine attaches the behaviour; an element already served rebuilds its children instead. The element's
// "IAccPtr" holds the key under which its window's registry of accessible objects holds the server.
//
// Threading: the GUI thread of the element's window; every behaviour joins the process-wide behaviour chain
// while it lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/htmlayout_sdk.h"
#include "ui/behaviors/px_behav.h"

namespace plx::ui::accessibility {

class AccServer;
struct AccLink;

// Walks `element` and its descendants: each with a role is made accessible; a push button ends the walk.
void MakeAccessible(HELEMENT element);
// Makes `element` accessible, or rebuilds the children of the behaviour that serves it.
void EnsureAccessible(HELEMENT element);

}  // namespace plx::ui::accessibility

class PxBehav_IAccessible : public PxBehav {
 public:
  static constexpr UINT kSubscription = HANDLE_FOCUS;
  // The root's instance also takes the behaviour events.
  static constexpr UINT kRootSubscription = HANDLE_FOCUS | HANDLE_BEHAVIOR_EVENT;

  explicit PxBehav_IAccessible(UINT subscription = kSubscription);
  ~PxBehav_IAccessible() override;

  void attached(HELEMENT element) override;
  // Ends the element's accessibility and deletes this behaviour.
  void detached(HELEMENT element) override;
  BOOL handle_focus(HELEMENT element, HL_FOCUS_PARAMS& params) override;

  HELEMENT Element() const { return element_.get(); }
  HWND Window() const { return window_; }
  const std::vector<htmlayout::dom_element>& Children() const { return children_; }
  // Collects the children anew (a push button keeps none).
  void CollectChildren();
  // Releases the children (the window's accessibility refresh).
  void DropChildren() { children_.clear(); }
  // The element's own role, computed on the first request.
  LONG Role();
  // The name computed at attach or at the last request.
  const std::wstring& Name() const { return name_; }
  // The name on request (kept as the name).
  const std::wstring& RequestName();

 private:
  htmlayout::dom_element element_;
  HWND window_ = nullptr;
  plx::ui::accessibility::AccServer* server_ = nullptr;  // one reference
  std::shared_ptr<plx::ui::accessibility::AccLink> link_;
  std::wstring key_;
  std::vector<htmlayout::dom_element> children_;
  std::wstring name_;
  LONG role_ = 0;
  bool role_known_ = false;
};
