// The tray icon notification and the shell refresh.
#include <cwctype>

#include "shutdownblock/haltrun_actions.h"

namespace plx::haltrun {

namespace {

constexpr UINT k_tray_message = WM_APP + 1010;  // 0x83F2

bool same_ignoring_case(const std::wstring& a, const wchar_t* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

std::wstring own_product_id() {
  wchar_t path[MAX_PATH + 1] = {};
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (!size) return {};
  std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return {};
  // The first string table is the one the first translation names.
  LPVOID pairs = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &pairs, &bytes) || bytes < 4) return {};
  const auto* words = static_cast<const unsigned char*>(pairs);
  const unsigned language = words[0] | (words[1] << 8);
  const unsigned code_page = words[2] | (words[3] << 8);
  static const wchar_t k_hex[] = L"0123456789ABCDEF";
  std::wstring key = L"\\StringFileInfo\\";
  for (int shift = 12; shift >= 0; shift -= 4) key += k_hex[(language >> shift) & 15];
  for (int shift = 12; shift >= 0; shift -= 4) key += k_hex[(code_page >> shift) & 15];
  key += L"\\ProductId";
  LPVOID value = nullptr;
  UINT chars = 0;
  if (!VerQueryValueW(block.data(), key.c_str(), &value, &chars) || !value) return {};
  return static_cast<const wchar_t*>(value);
}

const wchar_t* tray_window_class(const std::wstring& product_id) {
  return same_ignoring_case(product_id, L"xal-av") ? L"CXalTrayIcon" : L"CDoradTrayIcon";
}

bool notify_ui(const command& c) {
  const std::wstring product = own_product_id();
  if (product.empty()) return false;
  const HWND tray = FindWindowW(tray_window_class(product), nullptr);
  return tray && PostMessageW(tray, k_tray_message, c.wparam, c.lparam);
}

void refresh_desktop(const command& c) {
  if (c.delay_ms) Sleep(c.delay_ms);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace plx::haltrun
