// The class table of the process: one entry per (instance, name). Atoms name classes by their upper-cased
// name, so that the same name registered by two instances has one atom, as the user atom table gives it.
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/gui/detail/window_class_lookup.h"
#include "platform/gui/detail/window_icons.h"
#include "platform/gui/detail/window_table.h"
#include "platform/base/errors.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"
#include "platform/gui/window_classes.h"

namespace {

using plx::platform::iequals;

// One registered class. Instance and name together identify it; the atom alone does not, since
// other instances may share it.
struct class_entry {
  HINSTANCE instance;
  std::wstring name;
  WNDCLASSEXW info;  // its name pointers are the registering caller's; the names are copied
  std::wstring menu_name;
  ATOM atom;
};

// `lock` guards all the other members. An atom stays in `atoms` after its class is unregistered,
// so a name registered again gets the same atom as before.
struct class_table {
  std::mutex lock;
  std::list<class_entry> classes;  // stable addresses: GetClassInfoExW hands out the stored menu name
  std::unordered_map<std::wstring, ATOM> atoms;  // by upper-cased name
  // Sixteen bits wide: after 0xFFFF the increment wraps to 0, which RegisterClassExW reads as the
  // end of the range.
  ATOM next_atom = 0xC000;
};

class_table& table() {
  static auto* t = new class_table;  // modules may unregister classes during static destruction
  return *t;
}

// A null instance stands for the program's own module. Registration and lookups both go through
// here, so a class registered with null is also found by the explicit handle, and the other way
// round.
HINSTANCE owner_of(HINSTANCE instance) { return instance ? instance : GetModuleHandleW(nullptr); }

// Names passed as an atom (MAKEINTATOM) are pointer values below 0x10000.
bool is_atom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

// Call with the lock held.
std::list<class_entry>::iterator find_class(class_table& t, HINSTANCE instance, LPCWSTR name) {
  for (auto it = t.classes.begin(); it != t.classes.end(); ++it) {
    if (it->instance != instance) continue;
    // An atom, too, matches only within the given instance, because the same atom may name another
    // instance's class.
    if (is_atom(name) ? it->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)) : iequals(it->name, name)) {
      return it;
    }
  }
  return t.classes.end();
}

// The atom test comes before the dereference, since an atom's value is not an address that can be
// read.
bool usable_name(LPCWSTR name) { return name && (is_atom(name) || *name != L'\0'); }

}  // namespace

ATOM WINAPI RegisterClassW(const WNDCLASSW* window_class) {
  if (!window_class) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Filled by position; the closing nullptr is the small icon, which WNDCLASSW lacks. The
  // remaining checks are left to RegisterClassExW.
  const WNDCLASSEXW ex{sizeof(WNDCLASSEXW),        window_class->style,        window_class->lpfnWndProc,
                       window_class->cbClsExtra,   window_class->cbWndExtra,   window_class->hInstance,
                       window_class->hIcon,        window_class->hCursor,      window_class->hbrBackground,
                       window_class->lpszMenuName, window_class->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (instance) {
    return plx::platform::detail::load_module_icon(instance, name, GetSystemMetrics(SM_CXICON),
                                                   GetSystemMetrics(SM_CYICON), true);
  }
  const auto id = reinterpret_cast<ULONG_PTR>(name);
  // A name given as a string is a pointer far above this range, so without an instance only the
  // numeric ids pass.
  if (id < 32512 || id > 32518) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The handle is computed, with no icon loaded: id 32512 (0x7F00) gives 0x0077F000. The same id
  // always gives the same handle.
  return reinterpret_cast<HICON>(0x00700000 + id * 0x10);
}

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* window_class) {
  if (!window_class || window_class->cbSize != sizeof(WNDCLASSEXW) || !window_class->lpszClassName ||
      is_atom(window_class->lpszClassName) || *window_class->lpszClassName == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const HINSTANCE instance = owner_of(window_class->hInstance);
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  // Only the same instance counts as a duplicate. Another instance may register the name and then
  // shares its atom.
  if (find_class(t, instance, window_class->lpszClassName) != t.classes.end()) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  const std::wstring key = plx::platform::upcase(window_class->lpszClassName);
  auto atom = t.atoms.find(key);
  if (atom == t.atoms.end()) {
    if (t.next_atom == 0) {  // the atom range 0xC000-0xFFFF is used up
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    atom = t.atoms.emplace(key, t.next_atom++).first;
  }
  // A menu given by resource id (MAKEINTRESOURCE) is kept as that value; a menu name is copied.
  const bool menu_is_string = window_class->lpszMenuName && !is_atom(window_class->lpszMenuName);
  // The menu pointer is set only after the entry is in the list. Taken from the temporary, it
  // could point into a string that was moved from and is gone.
  class_entry& stored = t.classes.emplace_back(class_entry{instance, window_class->lpszClassName, *window_class,
                                                            menu_is_string ? window_class->lpszMenuName : L"",
                                                            atom->second});
  stored.info.hInstance = instance;
  // The caller's string may not outlive this call, so its pointer is not kept; `name` holds the
  // copy.
  stored.info.lpszClassName = nullptr;
  if (menu_is_string) stored.info.lpszMenuName = stored.menu_name.c_str();
  return stored.atom;
}

// The menu name handed out points into the table's entry and holds only until the class is
// unregistered.
BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, LPWNDCLASSEXW window_class) {
  if (!usable_name(class_name) || !window_class) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = find_class(t, owner_of(instance), class_name);
  if (it == t.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The copy overwrites the whole structure, so the caller's size is saved and put back. The class
  // name becomes the caller's own argument, be it a string or an atom.
  const UINT size = window_class->cbSize;
  *window_class = it->info;
  window_class->cbSize = size;
  window_class->lpszClassName = class_name;
  // Success is the class atom, which is nonzero but not TRUE, so callers should test against zero.
  return it->atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
  if (!usable_name(class_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = find_class(t, owner_of(instance), class_name);
  if (it == t.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Runs with the table's lock held, and the mutex is not recursive: class_has_windows must not
  // call back into this table.
  if (plx::platform::detail::class_has_windows(it->instance, it->atom)) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  t.classes.erase(it);
  return TRUE;
}

// Reports a bad name or an unknown class only by an empty result. Unlike GetClassInfoExW, it sets
// no last error itself.
std::optional<plx::platform::detail::window_class_facts> plx::platform::detail::find_window_class(
    HINSTANCE instance, LPCWSTR name) {
  if (!usable_name(name)) return std::nullopt;
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = find_class(t, owner_of(instance), name);
  if (it == t.classes.end()) return std::nullopt;
  return window_class_facts{it->instance,      it->atom,       it->name, it->info.lpfnWndProc,
                            it->info.style, it->info.hbrBackground};
}
