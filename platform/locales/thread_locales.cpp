// The calling thread's locale and UI language; unset, they follow the profile.
#include "platform/locales/thread_locales.h"

#include "platform/base/errors.h"
#include "platform/locales/detail/locale_table.h"
#include "platform/machine/system_info/system_info.h"

namespace {

thread_local LCID t_locale = 0;    // 0: the profile's
thread_local LANGID t_ui_language = 0;

}  // namespace

LCID WINAPI GetThreadLocale() { return t_locale ? t_locale : GetUserDefaultLCID(); }

BOOL WINAPI SetThreadLocale(LCID locale) {
  // The resolved id is the one checked and stored, so LOCALE_USER_DEFAULT takes effect as the
  // profile's locale and is not kept as a default id.
  const LCID resolved = plx::platform::detail::resolve(locale);
  if (!plx::platform::detail::known_locale(resolved)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_locale = resolved;
  return TRUE;
}

LANGID WINAPI GetThreadUILanguage() { return t_ui_language ? t_ui_language : GetUserDefaultUILanguage(); }

LANGID WINAPI SetThreadUILanguage(LANGID language) {
  // 0 skips the check because it is the stored value for "unset". The getter called at the end
  // then returns the profile's language, while a plain 0 is returned for a refusal.
  if (language != 0 && !plx::platform::detail::known_language(language)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  t_ui_language = language;
  return GetThreadUILanguage();
}
