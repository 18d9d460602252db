// What the machine's table of locales knows, for the calls beside it that take a locale or a language.
//
// Thread safety: any thread; the table never changes.
#pragma once

#include "platform/base/types.h"

namespace plx::platform::detail {

// LOCALE_USER_DEFAULT (and 0) and LOCALE_SYSTEM_DEFAULT as the profile's locales; any other id unchanged.
LCID resolve(LCID locale);
// A specific locale of the table (after resolve).
bool known_locale(LCID locale);
// A specific language of the table, or a primary language (no sub-language) that one of them has.
bool known_language(LANGID language);

}  // namespace plx::platform::detail
