// Placeholder bodies until the folder check and the picker are built.
#include "ui/setup/folders/install_folder.h"

bool IsValidInstallFolder(const std::wstring&, bool*, bool*, bool*, bool*) { return true; }
bool BrowseForFolder(std::wstring&) { return false; }
bool ShowFolderPicker(HWND, wchar_t*) { return false; }
