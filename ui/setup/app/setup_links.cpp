// The setup application's links: a pattern opened in the setup language's locale, and a link opened in the
// user's browser through the desktop shell, else the shell's plain start, else the legacy browser.
#include <cwchar>

#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "system/shell/shell_exec.h"
#include "ui/setup/app/setup_app.h"

namespace {

constexpr int kLocalePartLength = 10;

// "de_DE" for 1031; "en_US" when the language or its country cannot be told.
std::wstring LocaleText(std::uint16_t language) {
  wchar_t part[kLocalePartLength] = {};
  if (GetLocaleInfoW(language, LOCALE_SISO639LANGNAME, part, kLocalePartLength) <= 0) return L"en_US";
  std::wstring text = part;
  if (GetLocaleInfoW(language, LOCALE_SISO3166CTRYNAME, part, kLocalePartLength) <= 0) return L"en_US";
  return text + L"_" + part;
}

}  // namespace

void SetupApp::OpenLocalizedUrl(const std::wstring& pattern, bool dash) {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  std::wstring locale = LocaleText(storage ? storage->language : 1033);
  if (dash) locale[locale.find(L'_')] = L'-';
  std::wstring url = pattern;
  if (const std::size_t at = url.find(L"%s"); at != std::wstring::npos) url.replace(at, 2, locale);
  OpenUrl(url);
}

void SetupApp::OpenUrl(const std::wstring& url) {
  if (const std::shared_ptr<plx::systools::shell_exec_intf> shell = plx::systools::shell_exec::factory().create();
      shell && shell->execute(url, L"", L"", L"open") >= 0)
    return;
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (started <= 32) ShellExecuteW(nullptr, L"open", L"iexplore.exe", url.c_str(), nullptr, SW_SHOWNORMAL);
}
