// The error box of a refused installation folder (see install_folder.h).
#include "engine/gui/setup_gui_bridge.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "ui/setup/folders/install_folder.h"

namespace {

constexpr UINT kFolderError = 10028;
constexpr UINT kErrorCaption = 10027;
constexpr UINT kFolderErrorStyle = MB_OK | MB_ICONWARNING;  // the exclamation icon
constexpr UINT kPathInvalid = 10086;
constexpr UINT kFolderUnusable = 10087;
constexpr UINT kFolderNotEmpty = 10088;

}  // namespace

void ShowInstallFolderError(bool not_absolute, bool forbidden, bool not_empty) {
  const UINT second = not_absolute ? kPathInvalid : forbidden ? kFolderUnusable : not_empty ? kFolderNotEmpty : 0;
  plx::mervik::SetupGuiMessageBoxById(kFolderError, kErrorCaption, kFolderErrorStyle, 0, second);
}
