// The setup's consent prompt: an HTML dialog on the page "IDR_HTM_CONSENT" that asks whether an uninstallation
// or an entry into a protected area may go on. With a settings password it shows a password field and accepts
// "yes" only with the password the engine checks; a countdown can answer "no" by itself. While open it is the
// setup window's open dialog, so that stopping the GUI can close it with Esc.
//
// Threading: the thread that shows it (the secure desktop's own thread, or the GUI thread) from construction
// to end; the engine's password questions run synchronously there.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog/pxhtm_dialog.h"

class Htm_DlgConsent : public PxHtm_Dialog {
 public:
  static constexpr UINT kFlags = 0x01;
  static constexpr UINT_PTR kCountdownTimerId = 12450;
  static constexpr UINT kCountdownPeriod = 1000;

  // `owner` may be null (the prompt on a desktop of its own); `countdown` 0 means none.
  Htm_DlgConsent(HWND owner, const std::wstring& text, const std::wstring& title, UINT countdown);
  ~Htm_DlgConsent() override;

  LRESULT OnDocumentLoaded(UINT root_uid) override;
  LRESULT OnDocumentComplete(UINT root_uid) override;
  bool OnCommand(PxHtm_Command& command) override;
  void OnCommandYes(PxHtm_Command& command) override;
  void OnCommandNo(PxHtm_Command& command) override;
  void OnCommandCancel(PxHtm_Command& command) override;
  // "no" shows its label with the seconds left: "No (57)".
  void UpdateNoLabel();

  std::wstring text;   // shown as HTML
  std::wstring title;
  // The GuiAnswer: 4 yes, 5 no, 1 cancel; 0 until answered.
  std::int32_t Answer = 0;
  UINT countdown = 0;
  std::string no_label;  // the page's text of "no", UTF-8
  bool PasswordRequired = false;

 protected:
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void OnWindowMade();
  void PostClick(const char* id);

  bool made_ = false;
};
