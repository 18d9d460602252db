// The HTML window core: what every window showing a page of the engine embeds. It is no window itself: the
// embedding window supplies the handle (or the core makes a plain owned window, PxHtm_Wnd). It attaches the
// engine to the window, loads the page from the resources by its `res:` URL, answers the engine's
// notifications, writes the direction, language and DPI attributes the pages' style sheets key on, turns
// clicks into page commands, delivers page notifications to subscribed elements and serves accessibility
// requests. Every live core is entered in the application's window list (FromHwnd finds it by handle).
//
// Threading: a core and everything it calls run on the GUI thread that owns its window; only the window list
// (under its lock) and the pending notifications (under theirs) are shared with other threads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/htmlayout.h"
#include "platform/htmlayout_sdk.h"
#include "platform/windows.h"

class PxHtm_Wnd;
class PxHtm_Command;

// The optional host services a core hands on to the windows it creates; the only service the framework uses
// is the resolution of a numeric message id to a URL. The setup creates its windows without one.
class PxHostServices {
 public:
  virtual ~PxHostServices() = default;
  virtual std::wstring ResolveMessageUrl(std::uint32_t message_id) = 0;
};

class PxHtm_Base : public htmlayout::event_handler {
 public:
  // Notification codes 0 to 66 have subscriber sets; higher codes are ignored.
  static constexpr std::uint32_t kNotificationCodes = 67;
  // Behaviour events and method calls (the latter carry the script calls).
  static constexpr UINT kEventSubscription = HANDLE_BEHAVIOR_EVENT | HANDLE_METHOD_CALL;

  explicit PxHtm_Base(std::shared_ptr<PxHostServices> host_services = nullptr);
  ~PxHtm_Base() override;

  // The core's own operations, in their fixed order.
  virtual bool LoadHtml(const BYTE* bytes, UINT length);
  // `name` is a page name ("IDR_HTM_..." or a `res:` URL) or, below 0x10000, a string-resource id of `module`
  // whose text is the name.
  virtual bool LoadPage(LPCWSTR name, HMODULE module);
  // Hook: true with `url` replacing the requested URL of a load-data notification.
  virtual bool ResolveDataRequest(HL_LOAD_DATA& request, std::wstring& url);
  virtual void Notify(std::uint32_t code, LPARAM data);
  virtual void NotifyPending(std::uint32_t key);
  // Shows the page (or the preloaded page) in the window; 0, or 13 when the page or the sheet is missing.
  virtual DWORD Attach(LPCWSTR page_name, LPCWSTR css_name, bool own_window, HWND parent);
  virtual void Localize(HELEMENT element);
  virtual void ReservedElementHook(HELEMENT element);
  virtual LRESULT OnCreateControl(HL_CREATE_CONTROL& notification);
  virtual LRESULT OnControlCreated(HL_CREATE_CONTROL& notification);
  virtual LRESULT OnDestroyControl(HL_DESTROY_CONTROL& notification);
  virtual LRESULT OnLoadData(HL_LOAD_DATA& notification);
  virtual LRESULT OnDataLoaded(HL_DATA_LOADED& notification);
  virtual LRESULT OnDocumentLoaded(UINT root_uid);
  virtual LRESULT OnDocumentComplete(UINT root_uid);
  virtual DWORD InitDocument(UINT root_uid);
  virtual LRESULT OnAttachBehavior(HL_ATTACH_BEHAVIOR& notification);
  virtual bool OnCommand(PxHtm_Command& command);
  virtual void OnReloadRequest();
  virtual void Subscribe(std::uint32_t code, HELEMENT element);
  // `code` -1 removes the element's id from every set.
  virtual void Unsubscribe(HELEMENT element, int code);
  virtual PxHtm_Wnd* GetOwnedWindow();
  virtual HWND GetHwnd();
  // `context` null: the page name.
  virtual std::wstring GetArg(LPCWSTR key, LPCWSTR context);
  virtual void SetArg(LPCWSTR key, LPCWSTR value, LPCWSTR context);
  virtual DWORD SaveValues(HELEMENT element, bool flag);
  virtual DWORD SaveValue(HELEMENT element, bool flag);
  virtual DWORD LoadValues(HELEMENT element, bool flag);
  virtual DWORD LoadValue(HELEMENT element);
  virtual DWORD SaveElementState(HELEMENT element);
  virtual DWORD RestoreElementState(HELEMENT element);
  virtual std::wstring GetPageName();
  virtual void ReservedHook();

  // The root for an id beginning with "0", else the first element (document order) with that "id"; null for
  // a null id or a window without a document.
  HELEMENT GetElementById(LPCWSTR id);
  // Replaces the argument store's whole entry of `context` (the page name a dialog is shown with).
  void ReplaceArgs(const std::wstring& context, std::map<std::wstring, std::wstring> values);
  HELEMENT GetElementById(const char* id);
  // The live core whose GetHwnd is `window`, or null.
  static PxHtm_Base* FromHwnd(HWND window);
  void RefreshAccessibleObjects();
  // The WM_GETOBJECT service; `requested` is the caller's first-request flag, set here.
  LRESULT HandleGetObject(HWND window, WPARAM wparam, LPARAM object_id, bool& requested);
  bool LoadCss(LPCWSTR name, HMODULE module);
  void EvaluateConditions(HELEMENT element, bool deep);
  void DumpHtml();

  // The engine's notifications for the window (installed by Attach with the core as parameter).
  static LRESULT CALLBACK NotificationDispatcher(UINT message, WPARAM wparam, LPARAM lparam, LPVOID core);

  const std::shared_ptr<PxHostServices>& HostServices() const { return host_services_; }
  // The ids subscribed to `code` (empty for a code out of range).
  const std::set<std::wstring>& Subscribers(std::uint32_t code) const;

  // The state, in its fixed order (the event subscription is the handler base's).
 private:
  PxHtm_Wnd* owned_window_ = nullptr;

 public:
  std::wstring m_ShortPageName;
  std::wstring m_ContextId;
  std::wstring m_ContextType;
  std::wstring m_PageName;

 private:
  std::array<std::set<std::wstring>, kNotificationCodes> subscribers_;

 public:
  bool m_AccessibilityStale = false;
  std::vector<BYTE> m_PreloadedPage;

 private:
  std::map<std::wstring, std::map<std::wstring, std::wstring>> args_;

 public:
  std::wstring m_InitPageParam1;
  std::wstring m_InitPageParam2;
  bool m_DocumentReady = false;
  void* m_MoveListener = nullptr;
  bool m_HelpDisabled = false;

 protected:
  // The engine's window-level events: behaviour events and script calls.
  virtual BOOL HandleBehaviorEvent(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params);
  virtual BOOL HandleScriptCall(HELEMENT element, HL_SCRIPT_CALL_PARAMS& params);
  BOOL handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) final {
    return HandleBehaviorEvent(element, params);
  }
  BOOL handle_script_call(HELEMENT element, HL_SCRIPT_CALL_PARAMS& params) final {
    return HandleScriptCall(element, params);
  }

 private:
  void WriteDpiAttributes(HELEMENT element);
  bool HandleClick(HL_BEHAVIOR_EVENT_PARAMS& params);
  bool HandlePopupDismissed(HL_BEHAVIOR_EVENT_PARAMS& params);
  bool HandleComboItemClick(HL_BEHAVIOR_EVENT_PARAMS& params);
  void FocusMenuItem(HL_BEHAVIOR_EVENT_PARAMS& params);

  std::shared_ptr<PxHostServices> host_services_;
  // The window whose engine callbacks Attach pointed at this core; they are taken back when the core goes
  // before its window does.
  HWND attached_window_ = nullptr;
};
