// The countdown dialog: an HTML dialog whose default button can press itself. The button's caption shows the
// seconds left, and when they are up the button's command runs as if it had been clicked; the timer then
// stops, so a command that leaves the dialog open keeps the last count in the caption. A button carrying
// "gathervalues" first gathers the non-empty values of the page's ".getval" elements into one text
// (`id="value";` each) that the owner reads after the dialog ended.
//
// Threading: the GUI thread that owns the dialog; the countdown timer's messages arrive on it.
#pragma once

#include <memory>
#include <string>

#include "ui/dialog/pxhtm_dialog.h"

class PxHtm_DlgCountDown : public PxHtm_Dialog {
 public:
  // The window timer of the countdown; one tick a second.
  static constexpr UINT_PTR kCountDownTimerId = 10002;
  static constexpr UINT kCountDownPeriod = 1000;

  // `default_button` is a standard result code (IDOK ... IDCONTINUE) naming the default button, 0 for none.
  PxHtm_DlgCountDown(std::shared_ptr<PxHostServices> host_services, UINT default_button, bool countdown_enabled,
                     UINT flags, HWND parent, UINT seconds);
  ~PxHtm_DlgCountDown() override;

  // The element id of a default button code ("ok" for IDOK ...), null for a code that names no button.
  static const char* DefaultButtonId(UINT code);

  LRESULT OnDocumentComplete(UINT root_uid) override;
  bool OnCommand(PxHtm_Command& command) override;

  // The values gathered by the last "gathervalues" button.
  const std::wstring& GatheredValues() const { return m_GatheredValues; }

  UINT m_DefaultButton = 0;
  bool m_CountDownEnabled = false;
  UINT m_Seconds = 0;
  int m_Remaining = 0;
  // The default button's own text, without the count.
  std::wstring m_ButtonCaption;
  UINT_PTR m_Timer = 0;
  std::wstring m_GatheredValues;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void OnCountDownTick();
  void ShowCount();
};
