// The shell's file-open dialog (CLSID_FileOpenDialog, IFileDialog) as a folder or file picker, and the shell
// item it answers with. Nobody sits at the machine's screen: each showing is recorded in the machine root
// ("folder_picker.log", one JSON line: process, owner, options, answer) and answered from the profile's
// "folder_picker" list, taken in turn by the showings of every process of the machine: a path (the item
// picked, as given; the machine does not check that it exists) or null for a cancel
// (HRESULT_FROM_WIN32(ERROR_CANCELLED)); a showing beyond the list is cancelled. The interfaces carry only the
// methods callers here use, under their Windows names; CoCreateInstance (com_objects.h) makes the dialog.
//
// Thread safety: one object is used by one thread at a time; its reference count is atomic. Showings of
// several threads or processes take their answers in the order they are recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/com.h"
#include "platform/com/com_objects.h"

extern const CLSID CLSID_FileOpenDialog;
extern const IID IID_IModalWindow;
extern const IID IID_IFileDialog;
extern const IID IID_IShellItem;

using FILEOPENDIALOGOPTIONS = DWORD;
constexpr FILEOPENDIALOGOPTIONS FOS_NOCHANGEDIR = 0x00000008;
constexpr FILEOPENDIALOGOPTIONS FOS_PICKFOLDERS = 0x00000020;
constexpr FILEOPENDIALOGOPTIONS FOS_FORCEFILESYSTEM = 0x00000040;
constexpr FILEOPENDIALOGOPTIONS FOS_PATHMUSTEXIST = 0x00000800;
constexpr FILEOPENDIALOGOPTIONS FOS_FILEMUSTEXIST = 0x00001000;

enum SIGDN : DWORD {
  SIGDN_NORMALDISPLAY = 0x00000000,
  SIGDN_DESKTOPABSOLUTEPARSING = 0x80028000,
  SIGDN_FILESYSPATH = 0x80058000,
};

// A picked item. GetDisplayName answers its path for the parsing and file-system forms (E_INVALIDARG for
// any other) in memory of CoTaskMemAlloc that the caller frees with CoTaskMemFree.
struct IShellItem : IUnknown {
  virtual HRESULT GetDisplayName(SIGDN form, LPWSTR* name) = 0;

 protected:
  ~IShellItem() = default;
};

struct IModalWindow : IUnknown {
  // S_OK when the (scripted) user picked an item, HRESULT_FROM_WIN32(ERROR_CANCELLED) otherwise.
  virtual HRESULT Show(HWND owner) = 0;

 protected:
  ~IModalWindow() = default;
};

struct IFileDialog : IModalWindow {
  // The dialog starts with FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR.
  virtual HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) = 0;
  virtual HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) = 0;
  // The item of the last successful Show; E_UNEXPECTED before one.
  virtual HRESULT GetResult(IShellItem** item) = 0;

 protected:
  ~IFileDialog() = default;
};

namespace plx::platform {

struct folder_picker_record {
  DWORD process = 0;
  std::uint64_t owner = 0;  // the owner window's handle value
  DWORD options = 0;
  bool picked = false;
  std::wstring answer;  // the path picked; empty for a cancel
};

// The showings recorded on the machine, oldest first.
std::vector<folder_picker_record> recorded_folder_pickers();

}  // namespace plx::platform
