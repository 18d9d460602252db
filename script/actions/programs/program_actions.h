// The program actions: "run-program" starts a program (directly, in every user session, or through the
// desktop shell) and judges its exit code with retries; "run-powershell-script" runs a script through the
// system's PowerShell; "self-register" and "self-unregister" run the registration tool, and
// "call-dll-function" the run-DLL tool, for the platform of the image they name; "call-named-action" calls
// one of the engine module's own custom actions, in process or through the run-DLL tool. A program file that the
// running update is about to replace is not started in its old form: the action moves to the post-update list.
// Paths and arguments go on a command line as the quoted program and its arguments; no shell is involved.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "script/actions/action.h"

namespace plx::repository {

class ActionRunProgram : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"run-program"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, the last exit code that is no expected code, 666 after a kill, or the error of a failed start.
  std::int32_t Execute(ActionContext& context) override;
  // "Launching executable file: %s %s".
  std::wstring GetDescription(ActionContext& context) override;
  // Path and arguments (case-insensitive).
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mPath, mArguments;
  bool mShowWindow = false;
  bool mRunElevated = false;
  // Exit code → whether it requires a reboot.
  std::map<std::uint32_t, bool> mExpectedCodes;
  std::wstring mWorkingDir;
};

// A run-program action made in code: shown window off, elevated, no retries.
std::shared_ptr<ActionRunProgram> MakeRunProgramAction(const std::wstring& path, const std::wstring& arguments,
                                                       const std::map<std::uint32_t, bool>& expected_codes,
                                                       const std::wstring& working_dir);

class ActionRunPowershellScript : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"run-powershell-script"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // PowerShell's exit code; 2 when the system has no PowerShell.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mScriptPath, mArguments;
};

// The "image-path" child of the two registration kinds.
class ActionRegistrationTool : public ActionGeneric {
 public:
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mImagePath;

 protected:
  ~ActionRegistrationTool() = default;
};

class ActionSelfRegister : public ActionRegistrationTool {
 public:
  const wchar_t* GetName() override { return L"self-register"; }
  // The tool's exit code, 2 for an image of an unknown platform, or the error code of a failure.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext& context) override;
};

class ActionSelfUnregister : public ActionRegistrationTool {
 public:
  const wchar_t* GetName() override { return L"self-unregister"; }
  // 0 for a missing image; else as self-register, 259 or 666 after a time-out.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext& context) override;
};

class ActionCallDllFunction : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"call-dll-function"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // The tool's exit code, 259 or 666 after a time-out, 2 for an unknown platform, or an error code.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mDllPath, mFunctionName;
};

class ActionCallNamedAction : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"call-named-action"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0; 127 for a name that is no custom action of the engine; the run-DLL tool's exit code, 1460 after its
  // time-out, 2 for an engine image of an unknown platform, or the error code of a failure.
  std::int32_t Execute(ActionContext& context) override;
  // "Calling named action: %s".
  std::wstring GetDescription(ActionContext& context) override;
  // The function name (case-insensitive).
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mFunctionName;
  bool mUseRunDll = false;
};

}  // namespace plx::repository
