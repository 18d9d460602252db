// A page command: the text a page sends (a clicked element's px_command, a script call, an element command
// record, a step of a command sequence), parsed into a target word, a name and further parts with named
// parameters, and carried out on the application, a behaviour, a hosted child window, a button, the window
// itself or a web link. `Command` is the abstract base the invoker keeps.
//
// Thread safety: GUI thread only; a command is built and executed on the thread of the window it acts on.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/htmlayout.h"
#include "platform/windows.h"

class PxHtm_Base;
class Invoker;

class Command {
 public:
  virtual ~Command() = default;
  virtual bool Execute(HWND window) = 0;
  virtual std::wstring GetName() const = 0;

  int sequence_id = -1;         // -1 for a single command; else its sequence's id
  Invoker* invoker = nullptr;   // the invoker that owns the sequence, else null
  std::wstring text;            // the command text after rewriting
  bool compound = false;        // a sequence of braced commands
  bool no_step_report = false;  // executing does not report the step to the invoker
};

class PxHtm_Command : public Command {
 public:
  // A null text gives an empty command (no parts; executing it does nothing).
  PxHtm_Command(const wchar_t* text, HELEMENT element, PxHtm_Base* core);
  ~PxHtm_Command() override;
  PxHtm_Command(const PxHtm_Command&) = delete;
  PxHtm_Command& operator=(const PxHtm_Command&) = delete;

  bool Execute(HWND window) override;
  std::wstring GetName() const override;
  virtual void Parse();
  virtual const std::wstring* GetNamePart() const;

  // The window argument is what click_button and this_window act on; send mode and value matter only for
  // child_window. True when the command was handled.
  bool Execute(HWND window, bool send_mode, LPARAM value);

  HELEMENT element = nullptr;  // the sending element (held with HTMLayout_UseElement), may be null
  HWND window = nullptr;       // the sending core's window, else the element's root window
  PxHtm_Base* core = nullptr;  // the sending core, may be null
  std::map<std::wstring, std::wstring> parameters;  // from a trailing parenthesised list
  std::vector<std::wstring> parts;                  // the text split at ":"
  std::map<std::wstring, std::wstring> extra;       // created empty; the framework does not use it

 private:
  void ForgetSender();
};
