// The framework message box shown modally, with the system message box as its fall-back.
#include <string>

#include "ui/dialog/boxes/pxhtm_message_box.h"
#include "ui/resources_urls/resource_module.h"

namespace {

constexpr wchar_t kMessageBoxPage[] = L"IDR_HTM_MESSAGEBOX";

// A value up to 0xFFFF is a string id of the base resource module (none found: an empty text).
std::wstring MessageText(LPCWSTR text) {
  const auto value = reinterpret_cast<UINT_PTR>(text);
  if (value > 0xFFFF) return text;
  wchar_t buffer[4096] = {};
  const int length = value ? LoadStringW(BaseResourceModule().Get(), static_cast<UINT>(value), buffer, 4096) : 0;
  return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length)) : std::wstring();
}

}  // namespace

int ShowFrameworkMessageBox(LPCWSTR text, UINT type, std::shared_ptr<PxHostServices> host_services,
                            UINT default_button, bool countdown_enabled, HWND parent) {
  const std::wstring message = MessageText(text);
  PxHtm_MessageBox box(std::move(host_services), message, type, default_button, countdown_enabled,
                       parent ? parent : GetDesktopWindow());
  INT_PTR result = -1;
  if (FindResourceW(BaseResourceModule().Get(), kMessageBoxPage, RT_HTML))
    result = box.ShowModalPage(kMessageBoxPage);
  if (result < 0) result = AfxMessageBox(message.c_str(), type);
  return static_cast<int>(result);
}
