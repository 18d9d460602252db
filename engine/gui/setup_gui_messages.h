// What the engine side and the setup GUI say to each other: the answers of pages and boxes, the page numbers,
// the setup window's private messages with their request records, and the two views the engine side has of
// the GUI thread's objects (the application that the host starts by its class name, and its main window),
// so that the host and the bridge never include the GUI's own headers.
//
// Threading: the records live on the sender's stack for one SendMessageW; the views' operations are called
// from the engine thread and the GUI thread (each says what it guards).
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plx::mervik {

// The answer of a message box, a consent prompt or a page.
enum GuiAnswer : std::int32_t {
  kGuiNoAnswer = 0,
  kGuiCancel = 1,
  kGuiBack = 2,
  kGuiNext = 3,
  kGuiYes = 4,
  kGuiNo = 5,
  kGuiOther = 6,  // OK and any button without an answer of its own
  kGuiRetry = 7,
  kGuiIgnore = 8,
  kGuiContinue = 9,
  kGuiAbort = 10,
};

// The wizard's pages (0 only shows the window).
enum SetupPage : std::int32_t {
  kPageNone = 0,
  kPageIntro = 1,
  kPageCompatibility = 2,
  kPageOutro = 3,
  kPageAction = 4,
  kPageGroups = 5,
  kPageProgress = 6,
  kPageClear = 7,
  kPageUninstallProgress = 8,
  kPageRemoteOffer = 9,
  kPageSurvey = 10,
  kPageSearchOffer = 11,
  kPageBrowserOffer = 12,
  kPageToolbarOffer = 13,
};

// How showing a page treats the engine thread: it waits for the answer, never waits (progress), or waits
// later through GuiWizard::WaitForGuiResult (uninstall progress).
enum SetupPageWait : std::int32_t { kWaitForAnswer = 0, kWaitNever = 1, kWaitLater = 2 };

// The setup window's private messages.
constexpr UINT kSetupShowPage = 0x8000 + 1000;   // wParam page; result non-zero when handled
constexpr UINT kSetupLogViewer = 0x8000 + 1001;  // result: heap std::int32_t* or null
constexpr UINT kSetupMessageBox = 0x8000 + 1002;  // wParam 6, lParam SetupMessageBoxRequest*; heap answer
constexpr UINT kSetupConsent = 0x8000 + 1003;    // wParam 3, lParam SetupConsentRequest*; heap answer
constexpr UINT kSetupBroadcast = 0x8000 + 1004;  // wParam notification code; result 1
constexpr UINT kSetupClose = 0x8000 + 1005;      // posted: the GUI application ends
// The engine's close request (event routing): 11 closed, 10 refused.
constexpr UINT kSetupCloseRequest = 0x8000 + 101;
constexpr LRESULT kCloseRefused = 10;
constexpr LRESULT kCloseDone = 11;

// Field counts the handlers check in wParam.
constexpr WPARAM kMessageBoxFields = 6;
constexpr WPARAM kConsentFields = 3;

struct SetupMessageBoxRequest {
  HWND owner = nullptr;
  const wchar_t* text = nullptr;
  const wchar_t* second_text = nullptr;  // HTML shown smaller below the text; may be null
  const wchar_t* caption = nullptr;
  UINT style = 0;                        // MB_* buttons and icon
  UINT reserved = 0;                     // the caller's, never read by the window
};

struct SetupConsentRequest {
  const wchar_t* text = nullptr;
  const wchar_t* caption = nullptr;
  UINT countdown = 0;  // seconds until the prompt answers "no" by itself; 0 none
};

// The handlers' results: a heap integer the sender reads and frees (null reads as 0).
inline LRESULT MakeHeapAnswer(std::int32_t answer) { return reinterpret_cast<LRESULT>(new std::int32_t(answer)); }
inline std::int32_t TakeHeapAnswer(LRESULT result) {
  auto* answer = reinterpret_cast<std::int32_t*>(result);
  if (!answer) return 0;
  const std::int32_t value = *answer;
  delete answer;
  return value;
}

// What the engine side reads of the setup window. The page state is read under the window's own lock, so that
// the engine thread sees the current page and the table together; nothing here adds a table entry.
class ISetupWindowState {
 public:
  struct PageView {
    std::int32_t current_page = 0;
    std::int32_t wait_mode = kWaitForAnswer;  // of the page asked about; a page outside the table: 0
  };

  virtual HWND WindowHandle() const = 0;
  // The thread that made the window (the GUI thread).
  virtual DWORD GuiThreadId() const = 0;
  virtual PageView ViewPage(std::int32_t page) const = 0;
  // Auto-reset; set once per answered page.
  virtual HANDLE PageAnswerEvent() const = 0;
  // Written before the event is set, read after the wait.
  virtual std::int32_t PageAnswer() const = 0;
  // The message box that is open over the window, or null.
  virtual HWND ModalDialog() const = 0;
  // Loads the non-zero ids in the current language (falling back to 1033) and shows the box; 0 without a
  // box when an id has no text. Callable from any thread (it sends to its own window).
  virtual std::int32_t ShowMessageBoxById(HWND owner, UINT text_id, UINT caption_id, UINT style, UINT reserved,
                                          UINT second_text_id) = 0;

 protected:
  ~ISetupWindowState() = default;
};

// What the host reads of the GUI application it starts (the application class "SetupApp").
class ISetupGuiApplication {
 public:
  // Auto-reset events: the host sets the start event once the globals are published; the application sets
  // the ready event once its main window exists (or, when it cannot make one, the thread ends instead).
  virtual HANDLE StartEvent() const = 0;
  virtual HANDLE ReadyEvent() const = 0;
  // The main window once it has a window handle; null before, and after the application ended.
  virtual ISetupWindowState* SetupWindow() = 0;

 protected:
  ~ISetupGuiApplication() = default;
};

// The runtime class name the host asks the framework for.
inline constexpr char kSetupAppClassName[] = "SetupApp";

}  // namespace plx::mervik
