// The dialog's commands that change its window or view: the expandable bottom, the simple and detailed view
// modes, minimising, maximising and restoring, and reloading the page.
#include <string_view>

#include "ui/commands/pxhtm_command.h"
#include "ui/dialog/pxhtm_dialog.h"

namespace {

// The size flags of a resize after a view change: only the height is computed again (no saved width or
// position, no computed width, bit 0x20 carried along is dropped too).
constexpr UINT kHeightOnly = ~UINT{PxHtm_Dialog::kSavedWidth | PxHtm_Dialog::kSavedPosition |
                                   PxHtm_Dialog::kComputeWidth | 0x20};

void ToggleChecked(HELEMENT element) {
  UINT state = 0;
  if (!element || HTMLayoutGetElementState(element, &state) != HL_OK) return;
  if (state & STATE_CHECKED)
    HTMLayoutSetElementState(element, 0, STATE_CHECKED, TRUE);
  else
    HTMLayoutSetElementState(element, STATE_CHECKED, 0, TRUE);
}

HELEMENT ParentOf(HELEMENT element) {
  HELEMENT parent = nullptr;
  if (element) HTMLayoutGetParentElement(element, &parent);
  return parent;
}

// `from` or its nearest ancestor for which `wanted` holds, or null; the walk goes on from a frame's
// document to the frame (the engine's tree is bounded in depth, so the walk is).
template <class Predicate>
HELEMENT NearestAncestor(HELEMENT from, Predicate wanted) {
  for (HELEMENT at = from; at; at = ParentOf(at))
    if (wanted(at)) return at;
  return nullptr;
}

bool HasViewMode(HELEMENT element) {
  LPCWSTR value = nullptr;
  return HTMLayoutGetAttributeByName(element, "view_mode", &value) == HL_OK && value;
}

bool IsFrame(HELEMENT element) {
  LPCSTR tag = nullptr;
  return HTMLayoutGetElementType(element, &tag) == HL_OK && tag && std::string_view(tag) == "frame";
}

}  // namespace

void PxHtm_Dialog::OnCommandExpandBottom(PxHtm_Command& command) {
  HELEMENT expandable = GetElementById("expandable");
  if (!expandable) return;
  ToggleChecked(expandable);
  // A sender that is the expandable element itself is toggled once.
  if (command.element != expandable) ToggleChecked(command.element);
  HTMLayoutUpdateElement(GetElementById("0"), TRUE);
  HTMLayoutCommitUpdates(GetHwnd());
  AdjustWindowSize(static_cast<int>(m_SizeFlags & kHeightOnly));
}

void PxHtm_Dialog::OnCommandMoreLess(PxHtm_Command& command) {
  HELEMENT holder = NearestAncestor(ParentOf(command.element), HasViewMode);
  if (!holder) return;
  LPCWSTR mode = nullptr;
  HTMLayoutGetAttributeByName(holder, "view_mode", &mode);
  const bool detailed = !(mode && std::wstring_view(mode) == L"detailed");
  HTMLayoutSetAttributeByName(holder, "view_mode", detailed ? L"detailed" : L"simple");
  HTMLayoutSetElementState(command.element, detailed ? STATE_EXPANDED : STATE_COLLAPSED, 0, TRUE);
  // Inside a frame the frame's box stays as it is; the window keeps its size.
  if (NearestAncestor(ParentOf(holder), IsFrame)) return;
  HTMLayoutUpdateElement(GetElementById("0"), TRUE);
  HTMLayoutCommitUpdates(GetHwnd());
  AdjustWindowSize(static_cast<int>(m_SizeFlags & kHeightOnly));
}

void PxHtm_Dialog::OnCommandMinimize(PxHtm_Command&) { ShowWindow(SW_MINIMIZE); }

void PxHtm_Dialog::OnCommandMaximizeRestore(PxHtm_Command&) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  const bool maximized = ::GetWindowPlacement(m_hWnd, &placement) && placement.showCmd == SW_SHOWMAXIMIZED;
  HELEMENT button = GetElementById("maximize_restore");
  if (maximized) {
    ShowWindow(SW_SHOWNORMAL);
    if (button) HTMLayoutSetAttributeByName(button, "image", L"maximize");
    ::SetFocus(m_hWnd);
  } else {
    ShowWindow(SW_SHOWMAXIMIZED);
    if (button) HTMLayoutSetAttributeByName(button, "image", L"restore");
  }
}

void PxHtm_Dialog::OnCommandReloadPage(PxHtm_Command&) { AttachPage(); }
