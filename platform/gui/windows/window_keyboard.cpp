// Keyboard input: where a key goes, the messages it makes, the key state and the US layout's characters.
#include "platform/gui/windows/window_input.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/windows/input_routing.h"
#include "platform/gui/windows/window_foreground.h"
#include "platform/gui/window_objects.h"
#include "platform/machine/time/time.h"

using namespace plx::platform::detail;

namespace {

// The process's key state as input happened: bit 0x8000 while held, bit 1 pressed since the last query.
struct async_keys {
  // Guards state and alt_alone, which must change together for one event; menu_pending is atomic
  // because the default procedure reads it without this lock.
  std::mutex lock;
  std::array<SHORT, 256> state{};
  bool alt_alone = false;  // Alt went down and no other key since
  std::atomic<bool> menu_pending{false};  // a lone Alt's release waits for the default procedure
};

// Allocated once and never freed, so a thread still running while the process exits finds the
// state and its mutex intact.
async_keys& keys() {
  static auto* k = new async_keys;
  return *k;
}

// Each thread's key state as its retrieved messages say (0x8000 held, 1 toggled).
thread_local std::array<SHORT, 256> t_retrieved{};

// Takes no lock itself: the caller must hold keys().lock, as key_held does. The mutex is not
// recursive, so locking here would hang that caller.
bool held(BYTE vk) { return (keys().state[vk] & 0x8000) != 0; }

// The scan codes of the US layout's keys (set 1).
UINT scan_of(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') {
    // Indexed by distance from 'A', since scan codes follow the keyboard's rows and not the
    // alphabet.
    static constexpr BYTE k_letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return k_letters[vk - 'A'];
  }
  // The digit row runs on from '1' at 0x02 to '9' at 0x0A; '0' sits after '9' on the keyboard, so
  // it has its own case below.
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  // VK_F4 - 3 is VK_F1 (0x70), so F1 gives 0x3B and F10 gives 0x3B + 9 = 0x44.
  if (vk >= VK_F4 - 3 && vk <= VK_F10) return 0x3B + (vk - (VK_F4 - 3));
  switch (vk) {
    case '0': return 0x0B;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: return 0x1D;
    case VK_SHIFT: return 0x2A;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_ESCAPE: return 0x01;
    case VK_UP: return 0x48;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_DOWN: return 0x50;
    default: return 0;
  }
}

// The four arrows have consecutive codes, 0x25 to 0x28. They share scan codes with the numeric
// pad, and the extended bit tells the two apart.
bool extended_key(UINT vk) { return vk >= VK_LEFT && vk <= VK_DOWN; }

// The window a key goes to: the focus of the foreground window's thread, else its active window.
HWND key_target() {
  const HWND foreground = GetForegroundWindow();
  const std::optional<created_window> f = find_created_window(foreground);
  if (!f) return nullptr;  // another process's window takes only its own process's input
  const HWND focus = thread_focus(f->thread);
  return focus ? focus : foreground;
}

// Records the key first and then posts at most one message. The state changes even when no window
// takes the key, so GetAsyncKeyState still reports it.
void enter_key(const KEYBDINPUT& key) {
  note_input_made();
  const auto vk = static_cast<BYTE>(key.wVk);
  const bool up = (key.dwFlags & KEYEVENTF_KEYUP) != 0;
  bool was_down = false;
  bool alt = false;
  bool alt_alone = false;
  bool control = false;
  {
    async_keys& k = keys();
    std::lock_guard<std::mutex> g(k.lock);
    was_down = (k.state[vk] & 0x8000) != 0;
    // A release clears the held bit but keeps bit 1, so a key pressed and released between two
    // queries still reads as 1 at the next GetAsyncKeyState.
    k.state[vk] = up ? static_cast<SHORT>(k.state[vk] & 1) : static_cast<SHORT>(0x8000 | 1);
    if (vk == VK_MENU && !up) {
      k.alt_alone = true;
    } else if (vk != VK_MENU) {
      k.alt_alone = false;
    } else {
      alt_alone = k.alt_alone;  // Alt released
      k.alt_alone = false;
    }
    // On Alt's own release the held bit has just been cleared, yet the message must still carry
    // the Alt flag, hence the second test.
    alt = (k.state[VK_MENU] & 0x8000) != 0 || (vk == VK_MENU && up);
    control = (k.state[VK_CONTROL] & 0x8000) != 0;
  }
  // Looked up after the lock is released, so no window or queue call runs while the key state is
  // locked.
  const HWND target = key_target();
  if (!target) return;
  // Alt together with Ctrl makes ordinary key messages; Alt itself and F10 are system keys
  // whatever else is held.
  const bool system = vk == VK_F10 || vk == VK_MENU || (alt && !control);
  const UINT message = system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  const UINT scan = key.wScan ? key.wScan : scan_of(vk);
  // The repeat count is 1 for each event. Releasing Alt (scan code 0x38) without the extended flag
  // gives 0xE0380001: count 1, the scan code in bits 16 to 23, then bits 29, 30 and 31.
  DWORD lparam = 1 | ((scan & 0xFF) << 16);
  if ((key.dwFlags & KEYEVENTF_EXTENDEDKEY) || extended_key(vk)) lparam |= 1u << 24;
  if (alt && system && vk != VK_F10) lparam |= 1u << 29;
  if (was_down || up) lparam |= 1u << 30;
  if (up) lparam |= 1u << 31;
  // Alt pressed and released alone asks for the window menu; the default procedure reads the flag.
  if (alt_alone) keys().menu_pending = true;
  post_input(target, message, vk, static_cast<LPARAM>(lparam), key.time ? key.time : GetTickCount());
}

}  // namespace

UINT WINAPI SendInput(UINT count, LPINPUT inputs, int size) {
  if (!inputs || size != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (UINT i = 0; i < count; ++i) {
    if (inputs[i].type == INPUT_MOUSE) {
      enter_mouse(inputs[i].mi);
      continue;
    }
    if (inputs[i].type != INPUT_KEYBOARD || (inputs[i].ki.dwFlags & KEYEVENTF_UNICODE)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      // The events before index i have already entered and stay entered; i is therefore also their
      // count.
      return i;
    }
    enter_key(inputs[i].ki);
  }
  return count;
}

void WINAPI keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) {
  enter_key(KEYBDINPUT{vk, scan, flags, 0, extra});
}

SHORT WINAPI GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  async_keys& k = keys();
  std::lock_guard<std::mutex> g(k.lock);
  const SHORT state = k.state[static_cast<std::size_t>(vk)];
  k.state[static_cast<std::size_t>(vk)] = static_cast<SHORT>(state & 0x8000);  // the press is told once
  return state;
}

SHORT WINAPI GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return t_retrieved[static_cast<std::size_t>(vk)];
}

BOOL WINAPI GetKeyboardState(PBYTE state) {
  if (!state) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller's buffer must hold 256 bytes. A held, toggled key, 0x8001 here, becomes 0x81.
  for (std::size_t vk = 0; vk < t_retrieved.size(); ++vk)
    state[vk] = static_cast<BYTE>(((t_retrieved[vk] & 0x8000) ? 0x80 : 0) | (t_retrieved[vk] & 1));
  return TRUE;
}

BOOL WINAPI SetKeyboardState(PBYTE state) {
  if (!state) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Bits other than 0x80 and 1 are dropped, so t_retrieved keeps to the two bits its readers test.
  for (std::size_t vk = 0; vk < t_retrieved.size(); ++vk)
    t_retrieved[vk] = static_cast<SHORT>(((state[vk] & 0x80) ? 0x8000 : 0) | (state[vk] & 1));
  return TRUE;
}

UINT WINAPI MapVirtualKeyW(UINT code, UINT map_type) {
  if (map_type != MAPVK_VK_TO_VSC) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return scan_of(code);
}

namespace plx::platform::detail {

bool key_held(BYTE vk) {
  std::lock_guard<std::mutex> g(keys().lock);
  return held(vk);
}

// Buttons share the array with keys, so GetAsyncKeyState and key_held see them too. Clearing
// alt_alone keeps a click made during Alt from ending in a menu request.
void press_button(BYTE vk, bool down) {
  async_keys& k = keys();
  std::lock_guard<std::mutex> g(k.lock);
  k.state[vk] = down ? static_cast<SHORT>(0x8000 | 1) : static_cast<SHORT>(k.state[vk] & 1);
  k.alt_alone = false;
}

bool note_retrieved_input(const MSG& msg) {
  if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN ||
      msg.message == WM_NCRBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK || msg.message == WM_NCLBUTTONDBLCLK) {
    return activate_on_press(msg);
  }
  // The wParam test keeps the index below inside the 256 entries.
  if (msg.message < WM_KEYDOWN || msg.message > WM_SYSKEYUP || msg.wParam > 255) return true;
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  // The numeric range also covers character messages such as WM_CHAR, which must not touch the
  // state.
  if (!down && !up) return true;
  SHORT& s = t_retrieved[msg.wParam];
  const bool was_down = (s & 0x8000) != 0;
  // The toggle flips only on the first press, not on repeats. Caps Lock from 0 goes to 0x8001,
  // stays there while repeating, drops to 1 on release, and the next press gives 0x8000.
  const SHORT toggle = static_cast<SHORT>(down && !was_down ? (s & 1) ^ 1 : s & 1);
  s = static_cast<SHORT>((down ? 0x8000 : 0) | toggle);
  return true;
}

wchar_t character_of(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return 0;
  const UINT vk = static_cast<UINT>(msg.wParam);
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter makes a control character: Ctrl+C gives 'C' - 'A' + 1 = 3, whatever Shift
    // and Caps Lock say.
    if (control) return static_cast<wchar_t>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other out: either one alone gives a capital, both or neither
    // a small letter.
    return static_cast<wchar_t>(shift != caps ? vk : vk - 'A' + 'a');
  }
  if (control) return 0;
  if (vk >= '0' && vk <= '9') {
    static constexpr wchar_t k_shifted[] = L")!@#$%^&*(";
    return shift ? k_shifted[vk - '0'] : static_cast<wchar_t>(vk);
  }
  switch (vk) {
    case VK_SPACE: return L' ';
    case VK_RETURN: return L'\r';
    case VK_TAB: return L'\t';
    case VK_BACK: return L'\b';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
  }
}

bool default_key_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window the key reached (its top-level window).
      if (wparam == VK_F4 && (lparam & (1 << 29))) {
        SendMessageW(root_of(window), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return true;
    case WM_SYSKEYUP:
      // The exchange consumes the request, so one lone Alt sends SC_KEYMENU once. The key is
      // tested first, so another key's release leaves the request standing.
      if ((wparam == VK_MENU || wparam == VK_F10) && keys().menu_pending.exchange(false)) {
        SendMessageW(root_of(window), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return true;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command: 0xF063 is handled as SC_CLOSE, 0xF060.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(window, WM_CLOSE, 0, 0);
          break;
        case SC_MAXIMIZE:
          ShowWindow(window, SW_MAXIMIZE);
          break;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          break;
        default:
          break;  // no window menu exists
      }
      return true;
    default:
      return false;
  }
}

}  // namespace plx::platform::detail
