// The bridge from the engine side to the setup window: every request to the GUI (a page, the log viewer, a
// message box, a consent prompt) is a private message sent to the window, which runs on the GUI thread; a page
// that waits for its answer keeps the engine thread blocked on the window's page-answer event. Called on the
// GUI thread itself (page behaviours), the same functions run synchronously and never wait. While no GUI
// runs, each answers its neutral result (0) and sends nothing.
//
// Also the lookup of localized strings in the engine module's string tables by language.
//
// Threading: any thread; only one engine thread waits for a page at a time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/gui/setup_gui_messages.h"
#include "platform/base/types.h"

namespace plx::mervik {

// The running GUI's setup window once it has a window handle, or null.
ISetupWindowState* RunningSetupWindow();

// Shows `page` (0: only shows the window, with nothing to wait for). From an engine thread, a page of wait
// mode 0 answers the user's GuiAnswer once it has been answered, and is shown and waited for again when it is
// already the current page; every other case answers 0, and the current page is then not sent again.
std::int32_t SetupGuiShowPage(std::int32_t page);
std::int32_t SetupGuiShowLogViewer();
std::int32_t SetupGuiMessageBox(const wchar_t* text, const wchar_t* caption, UINT style, UINT reserved,
                                const wchar_t* second_text);
std::int32_t SetupGuiMessageBoxById(UINT text_id, UINT caption_id, UINT style, UINT reserved, UINT second_text_id);
// Caption id 0: the display name of the setup data's edition with the brand.
std::int32_t SetupGuiConsent(UINT text_id, UINT caption_id, UINT countdown);
// The offer decision (engine/gui/offers): resets the offered products, checks which may be offered (the
// words of `forced`, when given, suppress the others), records it in them and reports it as offer events.
// Nothing is decided, and false answers, unless the setup data's offers store exists and `offers_context` is
// its own. True when something may be offered.
bool SetupGuiOfferEvent(std::uint32_t offers_context, const wchar_t* forced);

// String `id` of the engine module in `language` (0: the setup data's language). Without a buffer only *size
// is set: the entry's length plus the terminator. With one, at most *size - 1 characters are copied and
// terminated (a size of 0 writes nothing). False for id 0, a missing block or an empty entry.
bool LoadStringForLanguage(UINT id, wchar_t* buffer, std::uint32_t* size, std::uint16_t language);

// The text of `id` in `language` (0: the setup data's language), falling back to 1033 with `fall_back`; false
// and an empty text when it has none.
bool LoadLocalizedString(UINT id, std::wstring& text, std::uint16_t language, bool fall_back);

}  // namespace plx::mervik
