/*
 * Implements the core's lifetime, its argument store, the element lookup by id and the default
 * bodies of several virtual hooks. Construction enters the core in the module's window list and
 * destruction removes it, which lets FromHwnd turn a handle back into a core. The handle comes
 * from GetHwnd, which here knows only the owned window, so a class that embeds the core in another
 * window has to override it.
 */
#include "ui/window/pxhtm_base.h"

#include <string>

#include "framework/strings/conversions.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/window/accessibility/accessible_objects.h"
#include "ui/window/element_event_proc.h"
#include "ui/window/element_lookup.h"
#include "ui/window/html_windows.h"

PxHtm_Base::PxHtm_Base(std::shared_ptr<PxHostServices> host_services)
    : htmlayout::event_handler(kEventSubscription), host_services_(std::move(host_services)) {
  // Only capacity is reserved. The vector stays empty, which Attach reads as having no preloaded
  // page.
  m_PreloadedPage.reserve(256);
  HtmlWindowList::OfModule().Add(this);
}

PxHtm_Base::~PxHtm_Base() {
  // The engine holds this object's address in both registrations, so they are withdrawn while the
  // window still exists. The handle stored by Attach is used because a virtual GetHwnd no longer
  // reaches a derived override during destruction.
  if (attached_window_ && IsWindow(attached_window_)) {
    HTMLayoutSetCallback(attached_window_, nullptr, nullptr);
    HTMLayoutWindowDetachEventHandler(attached_window_, &PxElementEventProc, this);
  }
  if (attached_window_) PxAccessibleObjects::Forget(attached_window_);
  if (owned_window_) {
    if (owned_window_->GetSafeHwnd()) owned_window_->DestroyWindow();
    delete owned_window_;
    owned_window_ = nullptr;
  }
  HtmlWindowList::OfModule().Remove(this);
}

bool PxHtm_Base::LoadHtml(const BYTE* bytes, UINT length) {
  HTMLayoutLoadHtml(GetHwnd(), bytes, length, nullptr);
  return true;
}

bool PxHtm_Base::ResolveDataRequest(HL_LOAD_DATA&, std::wstring&) { return false; }

void PxHtm_Base::ReservedElementHook(HELEMENT element) {
  // Looks for the elements derived windows act on; the core itself does nothing with them.
  HELEMENT under = element;
  if (!under) HTMLayoutGetRootElement(GetHwnd(), &under);
  if (!under) return;
  if (!plx::ui::window::FirstVisited(under, nullptr, "id", L"body"))
    plx::ui::window::FirstVisited(under, nullptr, "id", L"caption");
}

bool PxHtm_Base::OnCommand(PxHtm_Command&) { return false; }

void PxHtm_Base::OnReloadRequest() {}

PxHtm_Wnd* PxHtm_Base::GetOwnedWindow() { return owned_window_; }

HWND PxHtm_Base::GetHwnd() { return owned_window_ ? owned_window_->GetSafeHwnd() : nullptr; }

std::wstring PxHtm_Base::GetArg(LPCWSTR key, LPCWSTR context) {
  if (!key) return {};
  // find is used instead of the index operator so that a read creates no entries. An unknown
  // context or key gives an empty string, the same result as a value that SetArg stored from null.
  auto found = args_.find(context ? std::wstring(context) : m_PageName);
  if (found == args_.end()) return {};
  auto value = found->second.find(key);
  return value == found->second.end() ? std::wstring() : value->second;
}

void PxHtm_Base::SetArg(LPCWSTR key, LPCWSTR value, LPCWSTR context) {
  if (!key) return;
  // With a null context the value is filed under the page name of this moment, so a later GetArg
  // with a null context misses it once another page has been loaded.
  args_[context ? std::wstring(context) : m_PageName][key] = value ? value : L"";
}

void PxHtm_Base::ReplaceArgs(const std::wstring& context, std::map<std::wstring, std::wstring> values) {
  args_[context] = std::move(values);
}

std::wstring PxHtm_Base::GetPageName() { return m_PageName; }

void PxHtm_Base::ReservedHook() {}

HELEMENT PxHtm_Base::GetElementById(LPCWSTR id) {
  if (!id) return nullptr;
  HELEMENT root = nullptr;
  if (HTMLayoutGetRootElement(GetHwnd(), &root) != HL_OK || !root) return nullptr;
  return id[0] == L'0' ? root : plx::ui::window::FirstVisited(root, nullptr, "id", id);
}

HELEMENT PxHtm_Base::GetElementById(const char* id) {
  if (!id) return nullptr;
  return GetElementById(plx::strings::to_wide_utf8(id).c_str());
}

PxHtm_Base* PxHtm_Base::FromHwnd(HWND window) {
  if (!window) return nullptr;
  return HtmlWindowList::OfModule().Find([window](PxHtm_Base* core) { return core->GetHwnd() == window; });
}

