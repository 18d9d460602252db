// The dialog's own commands: the table that routes a command name to its operation, the operations that end
// the dialog with a standard code, and OK with its collection and saving of the page's values.
#include <string_view>
#include <utility>

#include "ui/app/px_app.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/window/element_lookup.h"

namespace {

using Operation = void (PxHtm_Dialog::*)(PxHtm_Command&);

// Exact names, in the order they are compared; the pointers call the overrides of derived dialogs.
constexpr std::pair<std::wstring_view, Operation> kDialogCommands[] = {
    {L"close", &PxHtm_Dialog::OnCommandClose},
    {L"ok", &PxHtm_Dialog::OnCommandOk},
    {L"cancel", &PxHtm_Dialog::OnCommandCancel},
    {L"abort", &PxHtm_Dialog::OnCommandAbort},
    {L"retry", &PxHtm_Dialog::OnCommandRetry},
    {L"ignore", &PxHtm_Dialog::OnCommandIgnore},
    {L"continue", &PxHtm_Dialog::OnCommandContinue},
    {L"yes", &PxHtm_Dialog::OnCommandYes},
    {L"no", &PxHtm_Dialog::OnCommandNo},
    {L"expand_bottom", &PxHtm_Dialog::OnCommandExpandBottom},
    {L"more_less", &PxHtm_Dialog::OnCommandMoreLess},
    {L"minimize", &PxHtm_Dialog::OnCommandMinimize},
    {L"maximize_restore", &PxHtm_Dialog::OnCommandMaximizeRestore},
    {L"reload_page", &PxHtm_Dialog::OnCommandReloadPage},
};

// The kept copy of a control value (its text outlives the call that read it).
PxHtm_DialogValue KeptValue(const HL_VALUE& value) {
  PxHtm_DialogValue kept;
  kept.type = value.type;
  kept.int_value = value.int_value;
  kept.float_value = value.float_value;
  if (value.type == HL_T_STRING && value.string_value) kept.string_value = value.string_value;
  return kept;
}

bool HasBehaviorStyle(HELEMENT element) {
  bool found = false;
  HTMLayoutGetStyleAttribute(
      element, "behavior",
      [](LPCWSTR text, UINT length, LPVOID param) { *static_cast<bool*>(param) = text && length > 0; }, &found);
  return found;
}

}  // namespace

bool PxHtm_Dialog::OnCommand(PxHtm_Command& command) {
  m_LastCommand = command.GetName();
  for (const auto& [name, operation] : kDialogCommands) {
    if (m_LastCommand != name) continue;
    (this->*operation)(command);
    return true;
  }
  return false;
}

void PxHtm_Dialog::OnCommandClose(PxHtm_Command&) { OnCancel(); }

void PxHtm_Dialog::OnCommandOk(PxHtm_Command&) {
  HELEMENT root = GetElementById("0");
  if (m_CollectValues && root) {
    HTMLayoutSelectElementsW(
        root, L"[id]",
        [](HELEMENT element, LPVOID param) -> BOOL {
          if (!HasBehaviorStyle(element)) return FALSE;
          HL_VALUE value{HL_T_UNDEFINED, 0, 0.0, nullptr};
          if (HTMLayoutControlGetValue(element, &value) != HL_OK || value.type == HL_T_UNDEFINED) return FALSE;
          auto& values = *static_cast<std::map<std::wstring, PxHtm_DialogValue>*>(param);
          values[plx::ui::window::AttributeText(element, "id")] = KeptValue(value);
          return FALSE;
        },
        &m_CollectedValues);
  }
  if (m_SaveBindings && root) {
    // A failed save (1301, as without a configuration provider) does not keep the dialog open.
    SaveValues(root, false);
    if (plx::ui::window::FirstSelected(root, L"*[RW]"))
      if (PxApp* app = PxApp::Current()) app->OnBindingsSaved();
  }
  OnOK();
}

void PxHtm_Dialog::OnOK() {
  if (!ValidateValues(GetElementById("0"))) return;
  CDialog::OnOK();
}

void PxHtm_Dialog::OnCommandCancel(PxHtm_Command&) { OnCancel(); }
void PxHtm_Dialog::OnCommandAbort(PxHtm_Command&) { EndDialog(IDABORT); }
void PxHtm_Dialog::OnCommandRetry(PxHtm_Command&) { EndDialog(IDRETRY); }
void PxHtm_Dialog::OnCommandIgnore(PxHtm_Command&) { EndDialog(IDIGNORE); }
void PxHtm_Dialog::OnCommandContinue(PxHtm_Command&) { EndDialog(IDCONTINUE); }
void PxHtm_Dialog::OnCommandYes(PxHtm_Command&) { EndDialog(IDYES); }
void PxHtm_Dialog::OnCommandNo(PxHtm_Command&) { EndDialog(IDNO); }
