// The application object of an HTML GUI: the framework's application (CWinApp) that also runs command
// sequences (Invoker). It owns the behaviours its pages name, the GUI loggers and the registry of live HTML
// windows; it offers the overridable operations through which windows and dialogs ask for settings, logging
// and deferred work; and it opens web links. Its start-up binds the HTML engine library (ending the process
// when it cannot), registers the framework's behaviours and installs the master style sheet.
//
// Thread safety: the GUI thread, except the HTML window registry, which windows of any thread join and leave
// under its own lock.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "platform/htmlayout_sdk.h"
#include "platform/mfc/afxwin.h"
#include "ui/app/invoker.h"
#include "ui/common/loggers.h"
#include "ui/window/html_windows.h"

class PxHtm_Base;
class PxHtm_Command;
class ConfigProvider;

// The box and exit code of a start-up that cannot bind the engine library.
inline constexpr wchar_t kPxEngineMissingText[] =
    L"HTMLayout.dll cannot be loaded to properly start GUI. Therefore process cannot continue.";
constexpr UINT kPxEngineMissingExitCode = 666;

class PxApp : public CWinApp, public Invoker {
 public:
  explicit PxApp(std::wstring engine_library_path = {});
  ~PxApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The overridable operations, in their order.
  virtual bool OnPxCommand(PxHtm_Command* command);
  virtual void Reserved1(void*) {}
  virtual std::wstring GetCssFolder();
  virtual ConfigProvider* GetConfigProvider();
  // Clears the value.
  virtual bool Reserved2(HL_VALUE* value);
  virtual bool OnVpsCommand(PxHtm_Command* command);
  virtual int SaveSetting(LPCWSTR key, const void* buffer, DWORD size);
  virtual int LoadSetting(LPCWSTR key, void* buffer, DWORD size);
  virtual bool IsScreenReaderActive();
  // A condition "name()" of `element`; the default releases the element and answers true.
  virtual bool EvaluateCondition(const std::wstring& condition, HELEMENT element);
  virtual int Reserved3() { return 0; }
  virtual void OnBindingsSaved();
  virtual bool HasLocalizedLogo(int which);
  virtual std::wstring GetProductName();
  // Runs `callable` later on the GUI thread; the default destroys it without running it.
  virtual void InvokeLater(std::function<void()> callable);
  virtual bool IsTracked(const std::wstring& category, const std::wstring& name);
  virtual int LogRecord(const plx::ui::logs::GuiLogRecord& record);
  virtual int Log(int level, const std::wstring& category, const std::wstring& text, const std::wstring& detail);
  virtual void TraceUiAction(const std::wstring& line);
  virtual int Reserved4(void*, void*) { return 0; }

  // The behaviour of the application's list named exactly `name`; with an element, the instance it gives for
  // that element. Null when none matches.
  htmlayout::event_handler* FindBehaviour(const char* name, HELEMENT element = nullptr);
  // Takes `behaviour` into the application's list (deleted at exit).
  void AddBehaviour(std::unique_ptr<htmlayout::behavior> behaviour);
  const std::list<std::unique_ptr<htmlayout::behavior>>& Behaviours() const { return behaviours_; }

  // Opens a web link: without a recognised default browser, through the desktop shell (with the user's
  // rights), or ShellExecuteW in a process that is not elevated.
  void OpenUrl(const std::wstring& url);

  // The UI action trace line of a behaviour event, handed to TraceUiAction (while trace_ui is set).
  void TraceUiEvent(HELEMENT element, const HL_BEHAVIOR_EVENT_PARAMS& params);

  // The registry of live HTML windows (the module's list: each core joins at creation and leaves at
  // destruction, with or without an application object).
  HtmlWindowList& HtmlWindows() { return HtmlWindowList::OfModule(); }

  // The module's application object as a PxApp, or null.
  static PxApp* Current();

  bool UiTraceOn() const { return trace_ui; }
  void SetUiTrace(bool on) { trace_ui = on; }

  DWORD screen_reader_id = 0;
  bool trace_ui = false;
  DWORD gui_thread_id = 0;
  plx::ui::logs::Loggers loggers;

 protected:
  const std::wstring& EngineLibraryPath() const { return engine_library_path_; }

 private:
  std::list<std::unique_ptr<htmlayout::behavior>> behaviours_;
  std::wstring engine_library_path_;
};
