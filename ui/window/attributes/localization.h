// Localised texts of page elements: [IDS] replaces an element's content with a string resource (as HTML, so
// a string may hold markup), [2upper] or [to_upper] upper-case it for display, and [to_upper] alone
// upper-cases the element's own text. Strings come from a string-table module, in the fixed UI language
// when there is one (falling back to 1033, also for an entry that is empty in that language), else by the
// module's standard lookup. Texts are handled in buffers of 10 000 characters: longer ones are cut to 9 999.
//
// Threading: the GUI thread of the window that holds the elements (the lookups themselves run anywhere).
#pragma once

#include <optional>
#include <string>

#include "platform/htmlayout.h"
#include "platform/windows.h"

// The longest text the localiser handles; a longer one is cut to it.
inline constexpr std::size_t kLocalizedTextMax = 9999;

// String `id` of `module` in `language` (the string-table block id / 16 + 1, falling back to 1033 when the
// language has no such block or an empty entry); false when no non-empty entry is found.
bool LoadStringInLanguage(HMODULE module, UINT id, WORD language, std::wstring& text);

// Upper-cases `text` for display: the thread locale's linguistic upper case (the C runtime's when that
// fails), then Greek capitals lose their tonos and the Romanian comma-below letters are upper-cased.
void ToUpperDisplay(std::wstring& text);

namespace plx::ui::attributes {

// Applies [IDS] and [to_upper] to every element under `root` that carries one; `language` is the fixed UI
// language, none when the application fixes none.
void LocalizeUnder(HELEMENT root, HMODULE strings, std::optional<WORD> language);

}  // namespace plx::ui::attributes
