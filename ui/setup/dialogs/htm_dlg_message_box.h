// The setup's message box: an HTML dialog on the page "IDR_HTM_MESSAGEBOX" in the setup's look, shown
// modally by the setup window for every message box request. It shows the buttons of a Windows message-box
// style and answers the pressed one as a GuiAnswer; while open it is the setup window's open message box, so
// that the window can close it with Esc.
//
// Threading: the GUI thread, on the stack of the setup window's handler.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog/boxes/pxhtm_dlg_count_down.h"

class Htm_DlgMessageBox : public PxHtm_DlgCountDown {
 public:
  static constexpr UINT kFlags = 0x81;
  static constexpr UINT kCountdownSeconds = 60;

  // No countdown runs: no countdown button, the countdown off.
  Htm_DlgMessageBox(HWND owner, const std::wstring& text, const std::wstring& second_text,
                    const std::wstring& caption, UINT style);
  ~Htm_DlgMessageBox() override;

  INT_PTR DoModal() override;
  LRESULT OnDocumentLoaded(UINT root_uid) override;
  LRESULT OnDocumentComplete(UINT root_uid) override;
  bool OnCommand(PxHtm_Command& command) override;
  void OnCommandClose(PxHtm_Command& command) override;
  void OnCommandOk(PxHtm_Command& command) override;
  void OnCommandCancel(PxHtm_Command& command) override;
  void OnCommandAbort(PxHtm_Command& command) override;
  void OnCommandRetry(PxHtm_Command& command) override;
  void OnCommandIgnore(PxHtm_Command& command) override;
  void OnCommandContinue(PxHtm_Command& command) override;
  void OnCommandYes(PxHtm_Command& command) override;
  void OnCommandNo(PxHtm_Command& command) override;
  // Opens "link_1": its "href", else its inner text.
  void OpenLink();

  // Chooses the button texts; the setup window sets it to the style.
  std::uint32_t Kind = 0;
  UINT style = 0;
  std::wstring text;
  std::wstring second_text;
  std::wstring caption;
  // The GuiAnswer of the pressed button; 0 until one is pressed.
  std::int32_t Answer = 0;

 protected:
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // Records the box as the setup window's open message box; asks for rounded corners where they exist.
  void OnWindowMade();

  bool showing_page_ = false;
  bool made_ = false;
};
