// The GUI thread's services of every page behaviour and dialog: the GUI analytics event of the page on
// screen, and thread timers that call a callable instead of posting WM_TIMER to a window.
//
// Threading: the GUI thread only (thread timers are delivered to the thread that set them).
#pragma once

#include <functional>

#include "platform/base/types.h"

// The kinds of GUI events.
enum GuiEventKind : int {
  kGuiEventPageHit = 0,      // the page's installation hit; after a successful installation also its event
  kGuiEventLanguageOpened = 1,
  kGuiEventLanguageShown = 2,
  kGuiEventLanguageLeft = 3,
  kGuiEventLanguageChosen = 4,
  kGuiEventOffer = 5,        // argument: the offered product
  kGuiEventComponent = 6,    // argument: the component's text (wide, may be null)
  kGuiEventWindowClosed = 7,
};

// Builds the event of `kind` for the setup window's current page and hands it to the setup data's event
// sink; nothing without a sink or for any other kind.
void ReportGuiEvent(int kind, const void* argument = nullptr);

// A thread timer of `period` ms running `callable` on every tick; 0 when none could be made (the callable is
// dropped).
UINT_PTR StartGuiTimer(UINT period, std::function<void()> callable);
// Unknown ids do nothing.
void KillGuiTimer(UINT_PTR id);
void CALLBACK GuiTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
