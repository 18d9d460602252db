// The registry of accessible objects per window: what the "IAccPtr" attribute of an element names. The
// attribute holds a key of its window's registry, never an address (markup, remote pages included, can write
// it); every lookup is checked, and a key that names nothing registered for that window gives nothing.
// The accessibility behaviours register their servers here (ui/accessibility); tests may register objects of
// their own.
//
// Threading: any thread; the registry keeps its entries under its own lock, and an entry found stays alive
// while the caller holds it.
#pragma once

#include <memory>
#include <string>

#include "platform/com/com_objects.h"
#include "platform/windows.h"

// What the window core asks of a registered accessible object.
class PxAccessibleObject {
 public:
  virtual ~PxAccessibleObject() = default;
  // The COM object handed to the accessibility client (an IAccessible).
  virtual IUnknown* Object() = 0;
  // Releases the cached child elements (each handle unused) and empties the cache.
  virtual void DropCachedChildren() = 0;
};

class PxAccessibleObjects {
 public:
  // Registers (or replaces) `object` under `key` for `window`; an empty key or a null object registers nothing.
  static void Register(HWND window, const std::wstring& key, std::shared_ptr<PxAccessibleObject> object);
  static void Unregister(HWND window, const std::wstring& key);
  // Every entry of `window` (its window is going).
  static void Forget(HWND window);
  // The object under `key` for `window`, or null.
  static std::shared_ptr<PxAccessibleObject> Find(HWND window, const std::wstring& key);
};
