// The COM server of one accessible element: IAccessible (with IDispatch) over the element and its accessible
// children (child ids 1 to n in the order of its behaviour's children), and IEnumVARIANT over those ids. The
// page's root server also holds the window's standard client object and answers through it where the window
// speaks for the page (name, state, location, parent). Once its element went, every call answers
// RPC_E_DISCONNECTED; clients may hold a server as long as they like.
//
// Threading: the GUI thread of the element's window (MSAA brings every client's call there).
#pragma once

#include <atomic>
#include <memory>

#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "ui/window/accessibility/accessible_objects.h"

class PxBehav_IAccessible;

namespace plx::ui::accessibility {

// What the servers of one element share with its behaviour: the behaviour while the element is
// accessible, null once it went (clones of a server share the link, so they disconnect together).
struct AccLink {
  PxBehav_IAccessible* behaviour = nullptr;
};

class AccServer final : public IAccessible, public IEnumVARIANT {
 public:
  // One reference for the caller; `standard` (held when given) is the root's standard client object.
  AccServer(std::shared_ptr<AccLink> link, HWND window, IAccessible* standard, ULONG position = 0);

  bool Connected() const { return link_->behaviour != nullptr; }
  PxBehav_IAccessible* Behaviour() const { return link_->behaviour; }
  // The server of an element through its "IAccPtr" key in its window's registry; null when it has none of
  // ours (no reference added).
  static AccServer* Of(HELEMENT element);

  // IUnknown (one object: the enumerator shares the accessible object's count).
  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(const IID& iid, wchar_t** names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, const IID& iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                 EXCEPINFO* exception, UINT* argument) override;

  // IAccessible
  HRESULT get_accParent(IDispatch** parent) override;
  HRESULT get_accChildCount(LONG* count) override;
  HRESULT get_accChild(VARIANT child, IDispatch** object) override;
  HRESULT get_accName(VARIANT child, BSTR* name) override;
  HRESULT get_accValue(VARIANT child, BSTR* value) override;
  HRESULT get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT get_accState(VARIANT child, VARIANT* state) override;
  HRESULT get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT get_accHelpTopic(BSTR* help_file, VARIANT child, LONG* topic) override;
  HRESULT get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT get_accFocus(VARIANT* child) override;
  HRESULT get_accSelection(VARIANT* children) override;
  HRESULT get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT accSelect(LONG flags, VARIANT child) override;
  HRESULT accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override;
  HRESULT accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
  HRESULT accHitTest(LONG x, LONG y, VARIANT* child) override;
  HRESULT accDoDefaultAction(VARIANT child) override;
  HRESULT put_accName(VARIANT child, BSTR name) override;
  HRESULT put_accValue(VARIANT child, BSTR value) override;

  // IEnumVARIANT
  HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** copy) override;

 private:
  ~AccServer();
  // The child id of a call: S_OK with 0 (the element) or 1..n, else E_INVALIDARG.
  HRESULT ChildIndex(const VARIANT& child, LONG& index) const;
  // The element a child id names (the element itself for 0).
  HELEMENT Target(LONG index) const;
  // The index (1..n) of the first child with the focus or tab-focus state; 0 for none.
  LONG FocusedChild() const;

  std::atomic<ULONG> references_{1};
  std::shared_ptr<AccLink> link_;
  HWND window_;
  IAccessible* standard_;
  ULONG position_;
};

// The window registry's entry of a server: it holds a reference to the server and answers the window
// core's questions (the client's object; the refresh that drops the cached children).
class AccRegistryEntry final : public PxAccessibleObject {
 public:
  explicit AccRegistryEntry(AccServer* server) : server_(server) { server_->AddRef(); }
  ~AccRegistryEntry() override { server_->Release(); }
  AccRegistryEntry(const AccRegistryEntry&) = delete;
  AccRegistryEntry& operator=(const AccRegistryEntry&) = delete;

  AccServer* Server() const { return server_; }
  IUnknown* Object() override;
  void DropCachedChildren() override;

 private:
  AccServer* server_;
};

}  // namespace plx::ui::accessibility
