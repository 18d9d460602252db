// The script functions that every HTML window answers for its pages: the first name of the table that
// matches the call (exactly, case-sensitive) with an argument count it accepts decides.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "products/identity/this_product.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/environment/environment_checks.h"
#include "ui/window/attributes/element_queries.h"
#include "ui/window/pxhtm_base.h"

#define SCRIPT_FUNCTIONS_SITE ::plx::log::LogSite("plx_ui", "3C81F0D7", __LINE__)

using plx::ui::attributes::ValueText;

namespace {

// The sub-dialog of "OpenDialog": construction flags of a frameless, resizable dialog with a rectangular
// region.
constexpr UINT kOpenDialogFlags = 0x83;

// The engine copies a string result as soon as the handler returns; until then it lives here.
std::wstring& ResultText() {
  thread_local std::wstring text;
  return text;
}

void SetString(HL_SCRIPT_CALL_PARAMS& call, std::wstring text) {
  ResultText() = std::move(text);
  call.result = HL_VALUE{HL_T_STRING, 0, 0.0, ResultText().c_str()};
}

void SetInt(HL_SCRIPT_CALL_PARAMS& call, INT value) { call.result = HL_VALUE{HL_T_INT, value, 0.0, nullptr}; }

bool IsString(const HL_VALUE& value) { return value.type == HL_T_STRING; }

std::wstring Argument(const HL_SCRIPT_CALL_PARAMS& call, UINT index) {
  return index < call.argc && call.argv ? ValueText(call.argv[index]) : std::wstring();
}

// A message id: a non-empty text of decimal digits that fits 32 bits.
bool ParseMessageId(const std::wstring& text, std::uint32_t& id) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (value > UINT32_MAX) return false;
  id = static_cast<std::uint32_t>(value);
  return true;
}

bool RunsUnderWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  auto is_wow64 = kernel32 ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process"))) : nullptr;
  BOOL wow64 = FALSE;
  return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64;
}

bool IsSisterBrand() {
  try {
    return plx::branding::GetThisBrand() == plx::branding::Brand::xal;
  } catch (const std::exception&) {
    return false;  // a module without a product identity is no product of the sister brand
  }
}

}  // namespace

BOOL PxHtm_Base::HandleScriptCall(HELEMENT element, HL_SCRIPT_CALL_PARAMS& call) {
  if (!call.name) return FALSE;
  const std::string_view name = call.name;
  const UINT argc = call.argv ? call.argc : 0;

  if (name == "OsVersion") {
    SetString(call, plx::environment::os_version::is_windows7_or_later() ? L"Win7" : L"belowWin7");
    return TRUE;
  }
  if (name == "SendPxCommand") {
    if (argc == 0) return TRUE;
    const std::wstring text = Argument(call, 0);
    HELEMENT source = element;
    if (!source) HTMLayoutGetRootElement(GetHwnd(), &source);
    PxHtm_Command command(text.c_str(), source, nullptr);
    plx::log::Info(SCRIPT_FUNCTIONS_SITE, L"Handle PxCommand from HtmLayout: {}", text);
    if (!OnCommand(command)) command.Execute(GetHwnd());
    return TRUE;
  }
  if (name == "GetArg") {
    if (argc == 1) {
      SetString(call, GetArg(Argument(call, 0).c_str(), nullptr));
      return TRUE;
    }
    if (argc == 2) {
      SetString(call, GetArg(Argument(call, 1).c_str(), Argument(call, 0).c_str()));
      return TRUE;
    }
    return FALSE;
  }
  if (name == "InitIPMUrl") {
    if (argc == 0) return FALSE;
    std::wstring text = Argument(call, 0);
    std::uint32_t id = 0;
    if (HostServices() && ParseMessageId(text, id)) {
      std::wstring url = HostServices()->ResolveMessageUrl(id);
      if (!url.empty()) text = std::move(url);
    }
    SetString(call, std::move(text));
    return TRUE;
  }
  if (name == "GetInitPageParam1") {
    SetString(call, m_InitPageParam1);
    return TRUE;
  }
  if (name == "GetInitPageParam2") {
    SetString(call, m_InitPageParam2);
    return TRUE;
  }
  if (name == "UpdateUI") {
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(GetHwnd(), &root);
    if (root) EvaluateConditions(root, true);
    return TRUE;
  }
  if (name == "GetContextType") {
    SetString(call, m_ContextType);
    return TRUE;
  }
  if (name == "GetContextID") {
    SetString(call, m_ContextId);
    return TRUE;
  }
  if (name == "IsDisabledAnimation") {
    SetInt(call, IsLowPerformanceMachine() ? 1 : 0);
    return TRUE;
  }
  if (name == "OpenDialog") {
    if (argc == 0 || !IsString(call.argv[0])) return TRUE;
    const std::wstring page = Argument(call, 0);
    const std::wstring parameter = argc >= 2 && IsString(call.argv[1]) ? Argument(call, 1) : std::wstring();
    PxHtm_Dialog dialog(kOpenDialogFlags, nullptr, HostServices());
    const INT_PTR result = dialog.ShowModalWithParams(page, false, parameter, L"", L"");
    if (result == IDOK) SetString(call, L"OK");
    if (result == IDCANCEL) SetString(call, L"CANCEL");
    return TRUE;
  }
  if (name == "Is64bitPlatform") {
    SetString(call, RunsUnderWow64() ? L"1" : L"0");
    return TRUE;
  }
  if (name == "SetHtml") {
    // Replaces the content but answers "not handled", as pages have always seen it.
    if (argc >= 2 && IsString(call.argv[0]) && IsString(call.argv[1])) {
      if (HELEMENT target = GetElementById(Argument(call, 0).c_str())) {
        const std::string html = plx::strings::ToUtf8(Argument(call, 1));
        HTMLayoutSetElementHtml(target, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                                HL_REPLACE_CONTENT);
      }
    }
    return FALSE;
  }
  if (name == "SaveValue") {
    if (argc >= 1)
      if (HELEMENT target = GetElementById(Argument(call, 0).c_str())) SaveValue(target, false);
    return TRUE;
  }
  if (name == "StoreCookie") return FALSE;
  if (name == "IsXal") {
    if (argc != 0) return FALSE;
    SetString(call, IsSisterBrand() ? L"1" : L"0");
    return TRUE;
  }
  return FALSE;
}
