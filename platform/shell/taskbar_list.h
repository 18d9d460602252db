// The shell's taskbar list (CLSID_TaskbarList): ITaskbarList3 with the progress of a window's taskbar button.
// The machine keeps each window's state and value where other processes of the machine read them (the
// machine tool's "taskbar"). The interface carries only the methods callers here use, under their Windows
// names; CoCreateInstance (com_objects.h) makes the object. HrInit has nothing to prepare; the setters answer
// E_INVALIDARG for a window that is not one of this process with a taskbar button
// (platform/gui/detail/taskbar_buttons.h), or for an unknown state. A value makes a state without progress,
// or an indeterminate one, normal.
//
// Thread safety: one object is used by one thread at a time; its reference count is atomic.
#pragma once

#include "platform/base/types.h"
#include "platform/com/com.h"
#include "platform/com/com_objects.h"

extern const CLSID CLSID_TaskbarList;
extern const IID IID_ITaskbarList3;

enum TBPFLAG : int {
  TBPF_NOPROGRESS = 0,
  TBPF_INDETERMINATE = 0x1,
  TBPF_NORMAL = 0x2,
  TBPF_ERROR = 0x4,
  TBPF_PAUSED = 0x8,
};

struct ITaskbarList3 : IUnknown {
  virtual HRESULT HrInit() = 0;
  virtual HRESULT SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;
  virtual HRESULT SetProgressState(HWND window, TBPFLAG flags) = 0;

 protected:
  ~ITaskbarList3() = default;
};
