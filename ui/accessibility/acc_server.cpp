// The accessible object of one element, over its behaviour while the element lives; the root's object
// hands the window-level questions to the window's standard client object.
#include "ui/accessibility/acc_server.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "ui/accessibility/accessible_names.h"
#include "ui/accessibility/accessible_traits.h"
#include "ui/accessibility/pxbehav_iaccessible.h"
#include "ui/window/element_lookup.h"

namespace plx::ui::accessibility {

namespace {

using plx::ui::window::AttributeText;
using plx::ui::window::InnerText;

// The caller owns the BSTR and frees it with SysFreeString. An empty text still produces a real
// zero-length string, so a null pointer afterwards means the allocation failed and nothing else.
HRESULT TextResult(const std::wstring& text, BSTR* out, HRESULT success = S_OK) {
  *out = SysAllocString(text.c_str());
  return *out ? success : E_OUTOFMEMORY;
}

// VariantInit overwrites the variant without releasing what it held. That suits COM out
// parameters, which may arrive uninitialised, but a variant that already owns a string or an
// object must not be passed here.
void SetLong(VARIANT* value, LONG number) {
  VariantInit(value);
  value->vt = VT_I4;
  value->lVal = number;
}

void SetDispatch(VARIANT* value, AccServer* server) {
  VariantInit(value);
  // This reference belongs to the variant: the client gives it back when it clears the variant.
  server->AddRef();
  value->vt = VT_DISPATCH;
  value->pdispVal = server;
}

UINT ControlType(HELEMENT element) {
  // The result of the call is not checked; starting from CTL_NO means a type left unwritten reads
  // as no control.
  UINT type = CTL_NO;
  HTMLayoutControlGetType(element, &type);
  return type;
}

UINT StateOf(HELEMENT element) {
  UINT state = 0;
  HTMLayoutGetElementState(element, &state);
  return state;
}

// The connected server of an element, or null.
AccServer* ConnectedServer(HELEMENT element) {
  // No reference is added, so a caller that hands the server to a client must call AddRef first.
  AccServer* server = AccServer::Of(element);
  return server && server->Connected() ? server : nullptr;
}

}  // namespace

// Returns from the enclosing method, so it has to follow the clearing of out parameters, which
// clients may read even after a failure, and precede any use of Behaviour(), which is null once
// the link is cut.
#define PX_ACC_CONNECTED() \
  if (!Connected()) return RPC_E_DISCONNECTED

// AccServer inherits IUnknown twice, through IAccessible and IEnumVARIANT, so the cast must name
// one path. It takes the one QueryInterface uses for IID_IUnknown. The pointer carries no added
// reference.
IUnknown* AccRegistryEntry::Object() { return server_->Connected() ? static_cast<IAccessible*>(server_) : nullptr; }

void AccRegistryEntry::DropCachedChildren() {
  // The behaviour is null after disconnection, and then there is no child list left to drop.
  if (PxBehav_IAccessible* behaviour = server_->Behaviour()) behaviour->DropChildren();
}

AccServer::AccServer(std::shared_ptr<AccLink> link, HWND window, IAccessible* standard, ULONG position)
    : link_(std::move(link)), window_(window), standard_(standard), position_(position) {
  // Paired with the Release in the destructor. Clone passes the same pointer on, so each copy
  // holds its own reference and they can die in any order.
  if (standard_) standard_->AddRef();
}

AccServer::~AccServer() {
  if (standard_) standard_->Release();
}

// Answers null for a null element, for a key without a registry entry, and for an entry of another
// class. The server found may already be disconnected; ConnectedServer adds that check.
AccServer* AccServer::Of(HELEMENT element) {
  if (!element) return nullptr;
  HWND window = nullptr;
  HTMLayoutGetElementHwnd(element, &window, FALSE);
  const std::shared_ptr<PxAccessibleObject> entry =
      PxAccessibleObjects::Find(window, AttributeText(element, "IAccPtr"));
  // The registry keeps the entry (and its server reference) until the element detaches.
  auto* ours = dynamic_cast<AccRegistryEntry*>(entry.get());
  return ours ? ours->Server() : nullptr;
}

HRESULT AccServer::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  PX_ACC_CONNECTED();
  // IUnknown, IDispatch and IAccessible share one pointer because COM clients compare IUnknown
  // pointers to decide whether two interfaces belong to the same object. The enumerator is a
  // different base subobject with another address but the same reference count.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
    *object = static_cast<IAccessible*>(this);
  } else if (iid == IID_IEnumVARIANT) {
    *object = static_cast<IEnumVARIANT*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG AccServer::AddRef() { return ++references_; }

ULONG AccServer::Release() {
  // The count is copied first because no member may be read after the delete. The decrement is
  // atomic, so exactly one caller sees zero.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT AccServer::GetTypeInfoCount(UINT* count) {
  // Zero tells clients that no type information is offered, in line with the E_NOTIMPL of the
  // other IDispatch methods; the object is used through the IAccessible vtable.
  if (count) *count = 0;
  PX_ACC_CONNECTED();
  return E_NOTIMPL;
}

HRESULT AccServer::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  PX_ACC_CONNECTED();
  return E_NOTIMPL;
}

HRESULT AccServer::GetIDsOfNames(const IID&, wchar_t**, UINT, LCID, DISPID*) {
  PX_ACC_CONNECTED();
  return E_NOTIMPL;
}

HRESULT AccServer::Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  PX_ACC_CONNECTED();
  return E_NOTIMPL;
}

// With three children, ids 0 to 3 pass, while 4, -1 or a variant that is not VT_I4 is refused. The
// sign is tested before the cast, since a negative id would turn into a huge unsigned number. The
// server must be connected, and index stays untouched on failure.
HRESULT AccServer::ChildIndex(const VARIANT& child, LONG& index) const {
  if (child.vt != VT_I4 || child.lVal < 0 || static_cast<std::size_t>(child.lVal) > Behaviour()->Children().size())
    return E_INVALIDARG;
  index = child.lVal;
  return S_OK;
}

// Expects an index that ChildIndex or FocusedChild produced, as there is no bounds check here. Ids
// start at 1 and the vector at 0, so id 3 reads Children()[2].
HELEMENT AccServer::Target(LONG index) const {
  return index == 0 ? Behaviour()->Element() : Behaviour()->Children()[static_cast<std::size_t>(index) - 1].get();
}

// Zero can stand for none because id 0 means the element itself and is not a child. Only the first
// match counts, even when several children carry one of the states.
LONG AccServer::FocusedChild() const {
  const auto& children = Behaviour()->Children();
  for (std::size_t i = 0; i < children.size(); ++i)
    if (StateOf(children[i].get()) & (STATE_FOCUS | STATE_TABFOCUS)) return static_cast<LONG>(i + 1);
  return 0;
}

HRESULT AccServer::get_accParent(IDispatch** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  PX_ACC_CONNECTED();
  if (standard_) {
    // A top-level window has the desktop's window object as its parent; a child window leaves the
    // answer to the standard object.
    if (!GetParent(window_))
      return AccessibleObjectFromWindow(GetDesktopWindow(), static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                        reinterpret_cast<void**>(parent));
    return standard_->get_accParent(parent);
  }
  HELEMENT at = Behaviour()->Element();
  // The handle is both input and output, so each pass climbs one level. Ancestors without a
  // connected server are skipped, which makes the nearest accessible ancestor the parent rather
  // than the direct one in the page.
  while (at && HTMLayoutGetParentElement(at, &at) == HL_OK && at) {
    if (AccServer* above = ConnectedServer(at)) {
      above->AddRef();
      *parent = above;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT AccServer::get_accChildCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  PX_ACC_CONNECTED();
  *count = static_cast<LONG>(Behaviour()->Children().size());
  return S_OK;
}

HRESULT AccServer::get_accChild(VARIANT child, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  // A child without a connected server gives S_FALSE and a null object, which tells an MSAA client
  // to keep asking this server about it by child id. Id 0 returns this same object with a new
  // reference.
  AccServer* server = index == 0 ? this : ConnectedServer(Target(index));
  if (!server) return S_FALSE;
  server->AddRef();
  *object = server;
  return S_OK;
}

HRESULT AccServer::get_accName(VARIANT child, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  if (index == 0) {
    // For the root the window's own name is the answer, and the behaviour is not consulted.
    if (standard_) return standard_->get_accName(child, name);
    return TextResult(Behaviour()->RequestName(), name);
  }
  const HELEMENT target = Target(index);
  // A child with a server is named by its own behaviour, so asking the parent by id and reaching
  // the child's name there draw on the same source. Other children are named by their inner text.
  if (AccServer* server = ConnectedServer(target)) return TextResult(server->Behaviour()->Name(), name);
  return TextResult(InnerText(target, kNameUnits), name);
}

HRESULT AccServer::get_accValue(VARIANT child, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  const HELEMENT target = Target(index);
  const UINT type = ControlType(target);
  if (type == CTL_PROGRESS) {
    HL_VALUE v{};
    HTMLayoutControlGetValue(target, &v);
    // The cast below drops the fraction: a float value of 42.9 reads as "42%", and the integer 42
    // gives the same text.
    const double number = v.type == HL_T_FLOAT ? v.float_value : v.type == HL_T_INT ? v.int_value : 1.0;
    return TextResult(std::to_wstring(static_cast<long long>(number)) + L"%", value);
  }
  // The role is checked besides the control type so that an element with the text role counts even
  // when it is not an edit control.
  const LONG role = index == 0 ? Behaviour()->Role() : GetAccessibleRole(target);
  if (type == CTL_EDIT || role == ROLE_SYSTEM_TEXT) return TextResult(InnerText(target, kNameUnits), value, S_FALSE);
  return S_FALSE;
}

HRESULT AccServer::get_accDescription(VARIANT child, BSTR* description) {
  if (!description) return E_POINTER;
  *description = nullptr;
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  // A valid child id gets an empty string rather than a null one; an invalid id still fails in
  // ChildIndex above. Help takes the same path.
  return TextResult(L"", description);
}

HRESULT AccServer::get_accHelp(VARIANT child, BSTR* help) { return get_accDescription(child, help); }

HRESULT AccServer::get_accRole(VARIANT child, VARIANT* role) {
  if (!role) return E_POINTER;
  VariantInit(role);
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  // The root reports itself as a dialog whatever role its behaviour has.
  if (index == 0) SetLong(role, standard_ ? ROLE_SYSTEM_DIALOG : Behaviour()->Role());
  else SetLong(role, GetAccessibleRole(Target(index)));
  return S_OK;
}

HRESULT AccServer::get_accState(VARIANT child, VARIANT* state) {
  if (!state) return E_POINTER;
  VariantInit(state);
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  if (index == 0) {
    if (standard_) return standard_->get_accState(child, state);
    SetLong(state, GetAccessibleState(Behaviour()->Element()));
    return S_OK;
  }
  LONG bits = GetAccessibleState(Target(index)) | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
  // Selection follows the focus inside the page, while the focused bit also needs the window to
  // hold the keyboard focus. With child 2 focused in an inactive window, child 2 is selected but
  // not focused. As FocusedChild gives one index, at most one child gets these bits.
  if (FocusedChild() == index) {
    bits |= STATE_SYSTEM_SELECTED;
    if (WindowHasKeyboardFocus(window_)) bits |= STATE_SYSTEM_FOCUSED;
  }
  SetLong(state, bits);
  return S_OK;
}

HRESULT AccServer::get_accHelpTopic(BSTR* help_file, VARIANT, LONG* topic) {
  if (help_file) *help_file = nullptr;
  if (topic) *topic = 0;
  PX_ACC_CONNECTED();
  return S_FALSE;
}

HRESULT AccServer::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
  if (!shortcut) return E_POINTER;
  *shortcut = nullptr;
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  if (standard_ && index == 0) return standard_->get_accKeyboardShortcut(child, shortcut);
  // The attribute text is used as it stands: accesskey "s" reads as "Alt s". Without the attribute
  // the result is S_FALSE and a null string.
  const std::wstring key = AttributeText(Target(index), "accesskey");
  if (key.empty()) return S_FALSE;
  return TextResult(L"Alt " + key, shortcut);
}

HRESULT AccServer::get_accFocus(VARIANT* child) {
  if (!child) return E_POINTER;
  VariantInit(child);
  PX_ACC_CONNECTED();
  const HELEMENT element = Behaviour()->Element();
  if (standard_) {
    HELEMENT focus = nullptr;
    HTMLayoutGetFocusElement(window_, &focus);
    // The standard object is asked when the focus is not on the root element, except in a
    // top-level window where no element has it. In that case, or with the focus on the root, the
    // page itself is the answer if the window has the keyboard focus.
    if ((GetParent(window_) || focus) && focus != element) {
      VARIANT answer;
      VariantInit(&answer);
      const HRESULT hr = standard_->get_accFocus(&answer);
      // An answer other than a plain child id, such as an object, goes to the client along with
      // any reference it carries, so it must not be cleared here. A plain id is dropped, since the
      // lookup below can name a child of the page.
      if (answer.vt != VT_I4) {
        *child = answer;
        return hr;
      }
    } else if (WindowHasKeyboardFocus(window_)) {
      SetLong(child, CHILDID_SELF);
      return S_OK;
    }
  }
  // The element's own focus is tested before its children, so it wins if both carry the state.
  if (StateOf(element) & (STATE_FOCUS | STATE_TABFOCUS)) {
    SetLong(child, CHILDID_SELF);
    return S_OK;
  }
  if (const LONG focused = FocusedChild()) {
    // A child with its own server is returned as an object and any other as its id, matching what
    // get_accChild offers for that id.
    if (AccServer* server = ConnectedServer(Target(focused))) SetDispatch(child, server);
    else SetLong(child, focused);
    return S_OK;
  }
  SetLong(child, CHILDID_SELF);
  return S_OK;
}

HRESULT AccServer::get_accSelection(VARIANT* children) {
  if (!children) return E_POINTER;
  VariantInit(children);
  PX_ACC_CONNECTED();
  // The focused child doubles as the selection, as in get_accState. It is returned as an id even
  // if it has its own server, unlike in get_accFocus.
  const LONG focused = FocusedChild();
  if (focused == 0) return S_FALSE;
  SetLong(children, focused);
  return S_OK;
}

HRESULT AccServer::get_accDefaultAction(VARIANT child, BSTR* action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  if (index == 0) return DISP_E_MEMBERNOTFOUND;
  return TextResult(L"", action);
}

HRESULT AccServer::accSelect(LONG flags, VARIANT child) {
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  // SELFLAG_EXTENDSELECTION is 4, so values 0 to 3 pass: no flag, take focus, take selection, or
  // both of the last two.
  if (flags < 0 || flags >= SELFLAG_EXTENDSELECTION) return E_INVALIDARG;
  SetFocus(window_);
  return S_OK;
}

HRESULT AccServer::accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) {
  if (!left || !top || !width || !height) return E_POINTER;
  *left = *top = *width = *height = 0;
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(child, index); FAILED(hr)) return hr;
  if (standard_ && index == 0) return standard_->accLocation(left, top, width, height, child);
  const HELEMENT target = Target(index);
  BOOL visible = FALSE;
  HTMLayoutIsElementVisible(target, &visible);
  // The four outputs are still zero here, so a hidden element yields an empty rectangle with
  // S_FALSE.
  if (!visible) return S_FALSE;
  RECT box{};
  if (HTMLayoutGetElementLocation(target, &box, HL_VIEW_RELATIVE | HL_BORDER_BOX) != HL_OK) return S_FALSE;
  POINT origin{0, 0};
  // The box is relative to the view, while MSAA expects screen coordinates. A box from (10, 20) to
  // (110, 50) in a client area starting at (300, 200) gives left 310, top 220, width 100 and
  // height 30. The size needs no shift.
  ClientToScreen(window_, &origin);
  *left = box.left + origin.x;
  *top = box.top + origin.y;
  *width = box.right - box.left;
  *height = box.bottom - box.top;
  return S_OK;
}

HRESULT AccServer::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
  if (!end) return E_POINTER;
  VariantInit(end);
  PX_ACC_CONNECTED();
  LONG index = 0;
  if (const HRESULT hr = ChildIndex(start, index); FAILED(hr)) return hr;
  const LONG count = static_cast<LONG>(Behaviour()->Children().size());
  const bool sideways = direction == NAVDIR_LEFT || direction == NAVDIR_RIGHT;
  const bool along = direction == NAVDIR_UP || direction == NAVDIR_PREVIOUS || direction == NAVDIR_DOWN ||
                     direction == NAVDIR_NEXT;
  if (index == 0) {
    // The root passes sibling moves to the standard object. Any other element leaves end empty,
    // with S_OK for up, down, previous and next and S_FALSE for left and right.
    if (along || sideways) return standard_ ? standard_->accNavigate(direction, start, end) : along ? S_OK : S_FALSE;
    if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
      if (count == 0) return S_FALSE;
      // Ids run from 1 to count, so with three children the first is 1 and the last is 3.
      SetLong(end, direction == NAVDIR_FIRSTCHILD ? 1 : count);
    }
    return S_OK;
  }
  if (direction == NAVDIR_UP || direction == NAVDIR_PREVIOUS) {
    // Moves between children stop at the ends and do not wrap: of three children, 2 leads to 1 or
    // 3, while previous from 1 and next from 3 give S_FALSE.
    if (index <= 1) return S_FALSE;
    SetLong(end, index - 1);
    return S_OK;
  }
  if (direction == NAVDIR_DOWN || direction == NAVDIR_NEXT) {
    if (index >= count) return S_FALSE;
    SetLong(end, index + 1);
    return S_OK;
  }
  if (sideways || direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) return S_FALSE;
  return S_OK;
}

HRESULT AccServer::accHitTest(LONG, LONG, VARIANT* child) {
  if (child) VariantInit(child);
  PX_ACC_CONNECTED();
  return S_FALSE;
}

HRESULT AccServer::accDoDefaultAction(VARIANT) {
  PX_ACC_CONNECTED();
  return S_OK;
}

HRESULT AccServer::put_accName(VARIANT, BSTR) {
  PX_ACC_CONNECTED();
  return E_NOTIMPL;
}

HRESULT AccServer::put_accValue(VARIANT, BSTR) {
  PX_ACC_CONNECTED();
  return E_NOTIMPL;
}

HRESULT AccServer::Next(ULONG count, VARIANT* values, ULONG* fetched) {
  if (fetched) *fetched = 0;
  PX_ACC_CONNECTED();
  if (!values) return E_INVALIDARG;
  // The size is read anew on each call, so a list that shrank below the position simply delivers
  // nothing more.
  const std::size_t size = Behaviour()->Children().size();
  ULONG delivered = 0;
  // The position counts the ids already passed, so the next id is one higher. With five children,
  // position 3 and a count of 4, ids 4 and 5 are written, the position becomes 5 and the result is
  // S_FALSE. The array must have room for count entries.
  for (; delivered < count && position_ < size; ++delivered, ++position_) SetLong(&values[delivered], static_cast<LONG>(position_ + 1));
  if (fetched) *fetched = delivered;
  return delivered == count ? S_OK : S_FALSE;
}

HRESULT AccServer::Skip(ULONG count) {
  PX_ACC_CONNECTED();
  const std::size_t size = Behaviour()->Children().size();
  // The position is held at the number of children: from 3, skipping 4 of five children ends at 5.
  position_ = static_cast<ULONG>(std::min<std::size_t>(size, static_cast<std::size_t>(position_) + count));
  return position_ >= size ? S_FALSE : S_OK;
}

HRESULT AccServer::Reset() {
  PX_ACC_CONNECTED();
  // The position lives in the server itself, so a reset affects every client that enumerates
  // through this same object. A clone has its own.
  position_ = 0;
  return S_OK;
}

HRESULT AccServer::Clone(IEnumVARIANT** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  PX_ACC_CONNECTED();
  *copy = new AccServer(link_, window_, standard_, position_);
  return S_OK;
}

}  // namespace plx::ui::accessibility
