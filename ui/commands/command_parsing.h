// The text rules of page commands: the legacy rewrites of a few old command texts, the split at a separator
// with backquote quoting, and the trailing parenthesised parameter list.
//
// Thread safety: pure functions over the caller's objects (the rewrite table is built once, thread-safely);
// safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plx::ui::commands {

// The replacement of the first legacy row whose pattern matches the whole text, else the text unchanged. The
// patterns keep their ECMAScript meaning ("." matches no line terminator) and run on an engine that does not
// recurse per character, since a page writes the text; a match that exceeds the engine's limits is no match.
std::wstring RewriteLegacyCommand(const std::wstring& text);

// `text` split at `separator`, empty pieces dropped: a piece that begins with a backquote runs to the next
// backquote (or the end) and loses both, so it may hold the separator; what follows the closing backquote up
// to the next separator belongs to the same piece.
std::vector<std::wstring> SplitQuoted(std::wstring_view text, wchar_t separator);

// The items of a parameter list (the text between the parentheses): split at "," and each item at "=", both
// with backquote quoting; one piece is a key with an empty value, more join the rest with "=" as the value;
// an item with no piece (only "=") gives no key. Later keys overwrite earlier ones.
void ParseParameterList(std::wstring_view list, std::map<std::wstring, std::wstring>& parameters);

}  // namespace plx::ui::commands
