// Message boxes of the simulated machine. Nobody sits at the screen: every box is appended as a JSON line
// to <machine root>/message_boxes.log ({"process", "caption", "text", "type"}) and answered at once, with
// the answer the profile scripts for its text ("message_boxes": {"<text>": <answer>}) or else the type's
// first button (IDOK, IDABORT, IDYES, IDRETRY or IDCANCEL).
//
// Thread safety: any thread and several processes of one machine; the log is appended under a file lock in
// the machine root.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Null texts count as empty; `owner` is ignored (no window is ever shown).
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace plx::platform {

struct message_box_record {
  DWORD process = 0;
  std::wstring caption;
  std::wstring text;
  UINT type = 0;
  bool operator==(const message_box_record&) const = default;
};

// Every box shown on the current machine so far, in order.
std::vector<message_box_record> recorded_message_boxes();

}  // namespace plx::platform
