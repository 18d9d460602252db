// The base of every behaviour of the framework: it turns button clicks, menu-item clicks and selection changes
// into a named-command call (OnCommand) and, when the behaviour does not handle it, into an element command
// record sent to the element's window; it answers the script call "button_press"; and, when asked to, it
// unsubscribes a detached element from its window's page notifications.
//
// Thread safety: the GUI thread of the element's window only; SendElementCommand is a synchronous send to a
// window of that thread.
#pragma once

#include <string>

#include "platform/htmlayout_sdk.h"

class PxBehav : public htmlayout::behavior {
 public:
  PxBehav(const char* name, UINT subscription);

  void detached(HELEMENT element) override;
  BOOL handle_script_call(HELEMENT element, HL_SCRIPT_CALL_PARAMS& params) override;
  BOOL handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) override;

  // Kept for its place among the operations; no behaviour overrides it.
  virtual bool Reserved() { return false; }
  // The named-command hook: `id` names the command, `element` is the behaviour's element, `target` the one
  // that raised it; true when handled.
  virtual bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target);
  // Sends the element command record of `element` to its window; true when the window answered non-zero.
  // An element with none of the name attributes (or an empty first one) sends nothing and answers false.
  virtual bool SendElementCommand(HELEMENT element, UINT code, UINT extra);
  // The hooks of the application events 0x203 (with a non-zero reason) and 0x202 on the own element.
  virtual void OnApplicationEvent203(UINT_PTR reason);
  virtual void OnApplicationEvent202(UINT_PTR reason);

  // Set by behaviours that subscribe their element to page notifications.
  bool unsubscribe_on_detach = false;
};
