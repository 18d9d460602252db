// The HTML dialog: the window class of every HTML dialog, a framework dialog made from template 104 whose
// client area is a page of its embedded window core. It adds the style options, the modal and modeless show
// operations, the frameless window with its HTML caption and sizing zones, the window region, the window
// size computed from the page and the work area, the keys around the engine (Esc, Enter, Alt+F4, F1, F11,
// the arrows), the dialog commands that end it with the standard codes, validation before OK, and the
// window rectangle and element states kept through the application's setting hooks.
//
// Threading: the GUI thread that makes it; every operation runs there.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/mfc/afxwin.h"
#include "ui/window/pxhtm_base.h"

class PxHtm_Command;

// A control value the dialog keeps after its page is gone (HL_VALUE's text lives only during a call).
struct PxHtm_DialogValue {
  UINT type = HL_T_UNDEFINED;
  INT int_value = 0;
  double float_value = 0.0;
  std::wstring string_value;
};

// What the window core's move listener (m_MoveListener) points at: the dialog calls it whenever it moves.
class PxMoveListener {
 public:
  virtual void OnMoved() = 0;

 protected:
  ~PxMoveListener() = default;
};

class PxHtm_Dialog : public CDialog, public PxHtm_Base {
 public:
  // The dialog template of every HTML dialog in the engine module's resources.
  static constexpr UINT kTemplateId = 104;

  // Style flags.
  static constexpr UINT kFrameless = 0x01;
  static constexpr UINT kResizable = 0x02;
  static constexpr UINT kRounded = 0x20;
  static constexpr UINT kLayered = 0x40;
  static constexpr UINT kRectRegion = 0x80;
  // What an active screen reader takes away: the dialog then has a normal frame, no region, no layering.
  static constexpr UINT kScreenReaderMask = kFrameless | kRounded | kLayered;
  // Size flags (AdjustWindowSize).
  static constexpr UINT kSavedWidth = 0x01;
  static constexpr UINT kSavedHeight = 0x02;
  static constexpr UINT kSavedPosition = 0x04;
  static constexpr UINT kComputeWidth = 0x08;
  static constexpr UINT kComputeHeight = 0x10;
  static constexpr UINT kCentreOnParent = 0x100;
  static constexpr UINT kTopmost = 0x200;

  // `flags` are the style flags; construction flag 0x02 also makes the default size flags 0x3F.
  PxHtm_Dialog(UINT flags, HWND parent, std::shared_ptr<PxHostServices> host_services);
  ~PxHtm_Dialog() override;

  // The dialog's own operations, in their fixed order.
  // Modal; the parameters and context id are read by the page's script functions.
  virtual INT_PTR ShowModalWithParams(const std::wstring& page_name, bool collect, const std::wstring& param1,
                                      const std::wstring& param2, const std::wstring& context_id);
  // Modal; the page is `length` bytes of HTML instead of a resource (the page name is cleared).
  virtual INT_PTR ShowModalHtml(const BYTE* html, UINT length);
  // Modal; `values` replace the page name's entry of the argument store.
  virtual INT_PTR ShowModalWithValues(const std::wstring& page_name, const std::map<std::wstring, std::wstring>& values);
  virtual INT_PTR ShowModalPage(const std::wstring& page_name);
  // Modeless, with new style flags (screen-reader mask applied).
  virtual BOOL CreateModeless(const std::wstring& page_name, UINT style_flags);
  // Modeless, keeping the style flags; `values` replace the page name's entry of the argument store.
  virtual BOOL CreateModelessWithValues(const std::wstring& page_name, const std::map<std::wstring, std::wstring>& values);
  virtual void ApplyRegion();
  // `size_flags` -1: the dialog's own size flags.
  virtual void AdjustWindowSize(int size_flags);
  virtual void SaveWindowRect();
  // The close path of Esc and Alt+F4: OnCancel.
  virtual void CloseByKey();
  // False (after telling the user) when the page below `root` holds an invalid value.
  virtual bool ValidateValues(HELEMENT root);
  virtual void OnCommandClose(PxHtm_Command& command);
  virtual void OnCommandOk(PxHtm_Command& command);
  virtual void OnCommandCancel(PxHtm_Command& command);
  virtual void OnCommandAbort(PxHtm_Command& command);
  virtual void OnCommandRetry(PxHtm_Command& command);
  virtual void OnCommandIgnore(PxHtm_Command& command);
  virtual void OnCommandContinue(PxHtm_Command& command);
  virtual void OnCommandYes(PxHtm_Command& command);
  virtual void OnCommandNo(PxHtm_Command& command);
  virtual void OnCommandMinimize(PxHtm_Command& command);
  virtual void OnCommandMaximizeRestore(PxHtm_Command& command);
  virtual void OnCommandReloadPage(PxHtm_Command& command);
  virtual void OnCommandExpandBottom(PxHtm_Command& command);
  virtual void OnCommandMoreLess(PxHtm_Command& command);
  // Frameless dialogs: "na" on the element "body" while `inactive`.
  virtual void SetInactiveMark(bool inactive);

  // The core's operations the dialog overrides.
  HWND GetHwnd() override;
  LRESULT OnDocumentComplete(UINT root_uid) override;
  DWORD InitDocument(UINT root_uid) override;
  // A dialog command runs its operation (true); any other command is left to the executor (false).
  bool OnCommand(PxHtm_Command& command) override;

  BOOL OnInitDialog() override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The state, in its fixed order.
  std::wstring m_DialogPageName;  // "IDR_HTM_...", a `res:` name, or empty for HTML text
  std::map<std::wstring, PxHtm_DialogValue> m_CollectedValues;
  bool m_CollectValues = false;
  bool m_SaveBindings = true;
  int m_CornerRadius = 26;
  int m_ShowState = 0;  // 0 not shown, 1 modal, 2 modeless
  bool m_Modal = false;
  UINT m_SizeFlags = 0x3C;
  UINT m_StyleFlags = 0;
  HWND m_Parent = nullptr;
  bool m_MinimumSizeOption = false;
  std::wstring m_LastCommand;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  // Cancel ends with IDCANCEL; OK validates first.
  void OnOK() override;
  BOOL HandleScriptCall(HELEMENT element, HL_SCRIPT_CALL_PARAMS& params) override;

  // Message-map handlers.
  void OnSize(UINT type, int cx, int cy);
  void OnMove(int x, int y);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  LRESULT OnNcHitTest(CPoint point);
  void OnKeyDown(UINT key, UINT repeat_count, UINT flags);

  // The element states of "[REG]" elements: saved at WM_DESTROY, added back by InitDocument.
  void SaveElementStates();
  void RestoreElementStates();
  // The page name without its "IDR_HTM_" prefix: the stem of the settings keys.
  std::wstring ShortPageName() const;
  // Attaches the page as initialisation does (reload_page runs it again).
  void AttachPage();
  // The command text and element of the element command record at `lparam` (empty and null without one).
  static std::wstring RecordCommand(LPARAM lparam);
  static HELEMENT ElementOfRecord(LPARAM lparam);

  DECLARE_MESSAGE_MAP()

 private:
  // Runs an element command record's command: the dialog's hook, then the executor. 1 when handled.
  LRESULT RunElementCommand(WPARAM wparam, LPARAM lparam);
  // The default answer of WM_NCHITTEST for a frameless page, or -1 to take the default.
  LRESULT HitTest(CPoint point);
  // Enter not taken by the engine: clicks "[default_button]"; 1 when there is one.
  LRESULT OnUnhandledReturn();
  void OnActivate(WPARAM wparam);
  void ClearAccessKeyHints();
  // The style flags with the screen-reader mask applied when a reader is active.
  UINT MaskedStyle(UINT style_flags) const;
  // Sets the show state and modal flag and runs the dialog's loop.
  INT_PTR RunModal();
  // Sets the show state and modal flag and makes the modeless window.
  BOOL RunModeless();
  // Whether `root_uid` is the root of the window's main document (not a frame's).
  bool IsMainDocument(UINT root_uid);

  // The owner as a framework window object (it names the handle, never owns it), for DoModal and Create.
  std::unique_ptr<CWnd> parent_object_;
};
