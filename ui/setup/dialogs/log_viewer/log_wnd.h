// The setup's log viewer: an HTML dialog on the page "IDR_HTM_LOG_VIEWER" that covers the setup window and
// shows the engine logger's recent entries in a table, filtered by a minimum level (the verbosity list) and
// by a component (the component list), with a button that copies the table's text to the clipboard. The
// setup window shows it modally for the engine's log viewer request and reads Answer after the modal run.
//
// Threading: the GUI thread, on the stack of the setup window's handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/dialog/pxhtm_dialog.h"

class LogWnd : public PxHtm_Dialog {
 public:
  // Frameless, resizable, layered.
  static constexpr UINT kFlags = 0x43;

  explicit LogWnd(HWND parent);
  ~LogWnd() override;

  INT_PTR DoModal() override;
  LRESULT OnDocumentLoaded(UINT root_uid) override;
  LRESULT OnDocumentComplete(UINT root_uid) override;
  bool OnCommand(PxHtm_Command& command) override;
  void OnCommandClose(PxHtm_Command& command) override;

  // Rebuilds the table from the logger's history: entries at the chosen minimum level or above and, with a
  // filter other than the blank component, of that component only. The component list is filled once, by
  // the first call without a filter.
  void ShowEntries(const std::optional<std::wstring>& filter);
  // The table's text to the clipboard as CF_UNICODETEXT; failures are silent.
  void CopyToClipboard();

  // The GuiAnswer for the setup window: 6 after "end" or "close", 1 after cancel; 0 until then.
  std::int32_t Answer = 0;

 protected:
  void OnCancel() override;
  BOOL HandleBehaviorEvent(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) override;

 private:
  bool showing_page_ = false;
};

// The component that stands for all components in the list and means no filter: eight spaces.
inline constexpr wchar_t kLogBlankComponent[] = L"        ";
