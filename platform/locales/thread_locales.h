// The locale and the user-interface language of a thread. Both start as the profile's (the user default
// locale, the user default UI language) on every thread and change for the calling thread only. FindResourceW
// picks a resource's language by the thread's UI language.
//
// Thread safety: each function concerns the calling thread.
#pragma once

#include "platform/base/types.h"
#include "platform/locales/locales.h"

LCID WINAPI GetThreadLocale();
// FALSE with ERROR_INVALID_PARAMETER for a locale the machine does not know (the neutral and default ids
// among them); LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT set the profile's.
BOOL WINAPI SetThreadLocale(LCID locale);

LANGID WINAPI GetThreadUILanguage();
// Sets the thread's UI language and returns it; 0 goes back to the profile's (and returns that). 0 with
// ERROR_INVALID_PARAMETER for a language the machine does not know.
LANGID WINAPI SetThreadUILanguage(LANGID language);
