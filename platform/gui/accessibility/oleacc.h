// Accessible objects across the WM_GETOBJECT message: a window answers WM_GETOBJECT with LresultFromObject of
// an object, and AccessibleObjectFromWindow (or ObjectFromLresult on the answer) gives the asker that object.
// A result holds one reference to the object until ObjectFromLresult takes it; a result is taken once. The
// machine has no standard accessible objects (no proxies for windows that do not answer) and, as its window
// system is per process, results never cross processes.
//
// Thread safety: any thread; a result may be taken on another thread than the one that made it.
#pragma once

#include "platform/base/types.h"
#include "platform/com/com.h"
#include "platform/com/com_objects.h"

constexpr UINT WM_GETOBJECT = 0x003D;

// The Active Accessibility interface; the machine declares no methods of its own (the objects are the
// program's) and only queries for it.
struct IAccessible : IDispatch {
 protected:
  ~IAccessible() = default;
};
extern const IID IID_IAccessible;

// A result (> 0) that holds a reference to `object`'s `iid` interface; E_INVALIDARG for a null object,
// E_NOINTERFACE when it has no such interface (both negative, as Windows returns them).
LRESULT WINAPI LresultFromObject(const IID& iid, WPARAM wparam, IUnknown* object);
// The object of a result as `iid`, with one reference for the caller; the result's own reference is dropped
// and the result is gone. E_INVALIDARG for a result that names nothing (also a taken one), E_NOINTERFACE when
// the object has no such interface (the result is gone all the same), E_POINTER for a null `object`.
HRESULT WINAPI ObjectFromLresult(LRESULT result, const IID& iid, WPARAM wparam, void** object);
// Sends WM_GETOBJECT (wParam 0, lParam `object_id`) to the window and takes the object of a positive answer.
// E_INVALIDARG for a window that is gone, E_FAIL for one that answers 0 or less (no standard objects).
HRESULT WINAPI AccessibleObjectFromWindow(HWND window, DWORD object_id, const IID& iid, void** object);
