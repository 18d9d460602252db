// Icons and bitmaps loaded from modules' resources, and the icons windows carry.
#include "platform/gui/gdi/resource_pictures.h"

#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/picture_readers.h"
#include "platform/gui/detail/window_icons.h"
#include "platform/gui/detail/window_table.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/modules/resources.h"

namespace {

using plx::platform::detail::icon_group_entry;

// Module icons' handles count up from here in steps of 0x10, never reused; the stock icons lie below.
constexpr std::uintptr_t k_first_icon = 0x00900000;
// Multiples of 0x10 starting at k_first_icon keep each handle distinct from the others and from
// the stock range.
constexpr std::uintptr_t k_icon_step = 0x10;

// What a module icon's handle stands for: facts about the chosen picture, without its pixels. The
// shared flag makes DestroyIcon keep the entry.
struct icon_object {
  plx::platform::icon_facts facts;
  bool shared = false;
};

// The shared icons' key: the module's file, the resource's name and the size asked for.
using shared_key = std::tuple<std::wstring, std::wstring, int, int>;

// All module icons of the process, guarded by the one lock. Each handle in `shared` also has an
// entry in `icons` with its shared flag set; the two maps must change together under the lock.
struct icon_table {
  std::mutex lock;
  std::map<HICON, icon_object> icons;
  std::map<shared_key, HICON> shared;
  std::uintptr_t next = k_first_icon;
};

// Allocated once and never freed, so the table stays usable while other static objects are being
// destroyed at exit.
icon_table& icons() {
  static auto* t = new icon_table;
  return *t;
}

// Stock handles are 0x00700000 plus the icon's id times 0x10, for ids 32512 to 32518. They have no
// entry in the table and are recognised by value alone.
bool is_stock_icon(HICON icon) {
  const auto v = reinterpret_cast<std::uintptr_t>(icon);
  return v >= 0x00700000 + 32512 * 0x10 && v <= 0x00700000 + 32518 * 0x10 && v % 0x10 == 0;
}

// Values below 0x10000 are ids carried in the pointer itself and must not be dereferenced, so
// name_key tests this first.
bool is_int_resource(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

// A resource name as FindResourceW matches it: "#<id>" for ids (and for names that spell one), else upper case.
std::wstring name_key(LPCWSTR name) {
  if (is_int_resource(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  // Parsing the digits gives "#007" and the id 7 the same key, "#7".
  if (name[0] == L'#') return L"#" + std::to_wstring(std::wcstoul(name + 1, nullptr, 10));
  return plx::platform::upcase(name);
}

// Sets the last error and hands back the value, so a failing path is a single return.
template <typename T>
T fail(DWORD error, T value) {
  SetLastError(error);
  return value;
}

// The bytes of a resource; nullopt with FindResourceW's error.
struct resource_bytes {
  // Points at the module's resource data without copying or owning it, so the module must stay
  // loaded while it is read.
  const std::uint8_t* data;
  std::size_t size;
};
std::optional<resource_bytes> resource_of(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
  const HRSRC found = FindResourceW(instance, name, type);
  if (!found) return std::nullopt;
  const void* data = LockResource(LoadResource(instance, found));
  if (!data) return std::nullopt;
  return resource_bytes{static_cast<const std::uint8_t*>(data), SizeofResource(instance, found)};
}

std::wstring module_file(HINSTANCE instance) {
  wchar_t path[1024];
  const DWORD n = GetModuleFileNameW(instance, path, 1024);
  return std::wstring(path, n);
}

}  // namespace

namespace plx::platform::detail {

// Finds the group, picks the picture nearest the wanted size, validates that picture and registers
// a handle for it. The table's lock is not held while resources are read, which is why a shared
// icon is looked up twice: first to skip the work, then again before inserting.
HICON load_module_icon(HINSTANCE instance, LPCWSTR name, int cx, int cy, bool shared) {
  if (!name) return fail<HICON>(ERROR_INVALID_PARAMETER, nullptr);
  const std::optional<resource_bytes> group = resource_of(instance, name, RT_GROUP_ICON);
  if (!group) return nullptr;
  const std::optional<std::vector<icon_group_entry>> entries = read_icon_group(group->data, group->size);
  if (!entries) return fail<HICON>(ERROR_INVALID_DATA, nullptr);
  // Settled before the key is built, so a shared request for 0 x 0 gets the same handle as one
  // naming the first picture's size.
  if (cx == 0 && cy == 0) {
    cx = entries->front().width;
    cy = entries->front().height;
  }
  // The key holds the size asked for, not the size found: shared requests for 30 x 30 and 32 x 32
  // get separate handles even when both choose the same picture.
  shared_key key{module_file(instance), name_key(name), cx, cy};
  icon_table& t = icons();
  if (shared) {
    std::lock_guard<std::mutex> g(t.lock);
    if (const auto it = t.shared.find(key); it != t.shared.end()) return it->second;
  }
  const icon_group_entry& chosen = (*entries)[nearest_icon(*entries, cx, cy)];
  const std::optional<resource_bytes> picture =
      resource_of(instance, MAKEINTRESOURCEW(chosen.id), RT_ICON);
  if (!picture) return nullptr;
  const std::optional<icon_image> image = read_icon_image(picture->data, picture->size);
  if (!image) return fail<HICON>(ERROR_INVALID_DATA, nullptr);

  std::lock_guard<std::mutex> g(t.lock);
  if (shared) {
    // Another thread may have loaded it meanwhile: one handle per key.
    if (const auto it = t.shared.find(key); it != t.shared.end()) return it->second;
  }
  const auto handle = reinterpret_cast<HICON>(t.next);
  t.next += k_icon_step;
  // Size and depth come from the picture's own header, not from the group's entry, which served
  // for choosing.
  t.icons[handle] = icon_object{{image->width, image->height, image->bit_count, chosen.id}, shared};
  if (shared) t.shared[key] = handle;
  return handle;
}

// Answers whether the message was one of the two icon messages. When it was, `result` is the
// reply, and stays 0 if no slot was read.
bool default_icon_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message != WM_SETICON && message != WM_GETICON) return false;
  result = 0;
  change_window(window, [&](created_window& w) {
    if (message == WM_SETICON) {
      // Another kind changes nothing and answers 0.
      if (wparam != ICON_SMALL && wparam != ICON_BIG) return;
      HICON& slot = wparam == ICON_SMALL ? w.small_icon : w.big_icon;
      result = reinterpret_cast<LRESULT>(slot);
      // The handle is stored as given, without a table lookup. The previous one goes back to the
      // sender and is not destroyed here.
      slot = reinterpret_cast<HICON>(lparam);
    } else {
      result = reinterpret_cast<LRESULT>(wparam == ICON_BIG ? w.big_icon
                                         : wparam == ICON_SMALL || wparam == ICON_SMALL2 ? w.small_icon
                                                                                         : nullptr);
    }
  });
  return true;
}

}  // namespace plx::platform::detail

HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) return fail<HANDLE>(ERROR_NOT_SUPPORTED, nullptr);
  switch (type) {
    case IMAGE_BITMAP:
      return LoadBitmapW(instance, name);
    case IMAGE_ICON:
      // Without a module the size and flags play no part.
      if (!instance) return LoadIconW(nullptr, name);
      if (cx < 0 || cy < 0) return fail<HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
      // Each side is defaulted on its own: 16 x 0 becomes 16 wide and SM_CYICON high. Without this
      // flag, 0 x 0 is passed on and means the first picture's size.
      if (flags & LR_DEFAULTSIZE) {
        if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
        if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
      }
      return plx::platform::detail::load_module_icon(instance, name, cx, cy, (flags & LR_SHARED) != 0);
    default:
      return fail<HANDLE>(ERROR_NOT_SUPPORTED, nullptr);
  }
}

BOOL WINAPI DestroyIcon(HICON icon) {
  // Must precede the table lookup, which would report a stock icon as an invalid handle.
  if (is_stock_icon(icon)) return TRUE;
  icon_table& t = icons();
  std::lock_guard<std::mutex> g(t.lock);
  const auto it = t.icons.find(icon);
  if (it == t.icons.end()) return fail(ERROR_INVALID_ICON_HANDLE, FALSE);
  // A shared entry stays because later loads hand out the same handle. An erased handle's number
  // is not issued again, so destroying it twice fails with ERROR_INVALID_ICON_HANDLE.
  if (!it->second.shared) t.icons.erase(it);
  return TRUE;
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) return fail<HBITMAP>(ERROR_NOT_SUPPORTED, nullptr);  // the system's own bitmaps are not kept
  if (!name) return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  const std::optional<resource_bytes> bytes = resource_of(instance, name, RT_BITMAP);
  if (!bytes) return nullptr;
  const std::optional<plx::platform::detail::dib_picture> dib = plx::platform::detail::read_dib(bytes->data, bytes->size);
  if (!dib) return fail<HBITMAP>(ERROR_INVALID_DATA, nullptr);
  using namespace plx::platform::detail;
  // Decoding is finished by now, so the GDI lock covers just the screen's depth, the conversion
  // and the registration.
  std::lock_guard<std::mutex> g(gdi_lock());
  auto pixels = std::make_shared<surface>(dib->width, dib->height, screen_surface()->bits);
  // Both arrays hold top-down rows without padding, so one index serves both; each colour is
  // converted to the display's depth.
  for (std::size_t i = 0; i < dib->pixels.size(); ++i) pixels->pixels[i] = device_from_color(dib->pixels[i], pixels->bits);
  return static_cast<HBITMAP>(add_gdi_object(std::make_shared<bitmap_object>(pixels)));
}

namespace plx::platform {

// Stock icons answer false too, as they are not in the table; `facts` is then left untouched.
bool describe_icon(HICON icon, icon_facts& facts) {
  icon_table& t = icons();
  std::lock_guard<std::mutex> g(t.lock);
  const auto it = t.icons.find(icon);
  if (it == t.icons.end()) return false;
  facts = it->second.facts;
  return true;
}

}  // namespace plx::platform
