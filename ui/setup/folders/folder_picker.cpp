// The system's folder picker over the setup window (see install_folder.h).
#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/shell/file_dialog.h"
#include "platform/windows.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

constexpr UINT kDestinationId = 10016;   // "Destination"
constexpr UINT kSelectFolderId = 10017;  // "Select folder"
constexpr std::size_t kBrowseBuffer = 520;
constexpr std::size_t kPickedLength = 259;  // the picked path's characters kept, before the terminator

HWND SetupWindowHandle() {
  SetupApp* app = SetupApp::Current();
  SetupWnd* window = app ? app->MainWindow() : nullptr;
  return window ? window->GetSafeHwnd() : nullptr;
}

}  // namespace

bool BrowseForFolder(std::wstring& folder) {
  std::wstring buffer(kBrowseBuffer, L'\0');
  std::copy_n(folder.begin(), std::min(folder.size(), kBrowseBuffer - 1), buffer.begin());
  // The picker shows its own title and labels; the page's texts are loaded as the page's other strings are.
  std::wstring title;
  std::wstring label;
  SetupApp::LoadLocalizedString(kDestinationId, title, 0, true);
  SetupApp::LoadLocalizedString(kSelectFolderId, label, 0, true);
  if (!ShowFolderPicker(SetupWindowHandle(), buffer.data())) return false;
  folder.assign(buffer.c_str());
  return true;
}

bool ShowFolderPicker(HWND owner, wchar_t* buffer) {
  if (!buffer) return false;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool picked = false;
  IFileDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                 reinterpret_cast<void**>(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(dialog->GetOptions(&options))) dialog->SetOptions(options | FOS_PICKFOLDERS);
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
      LPWSTR name = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &name)) && name) {
        const std::size_t length = std::min(std::wcslen(name), kPickedLength);
        std::copy_n(name, length, buffer);
        buffer[length] = L'\0';
        CoTaskMemFree(name);
        picked = true;
      }
      item->Release();
    }
    dialog->Release();
  }
  // Undo only an initialisation made here (RPC_E_CHANGED_MODE leaves the thread's own model as it was).
  if (SUCCEEDED(com)) CoUninitialize();
  return picked;
}
