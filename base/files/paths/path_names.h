// Path texts: taking Windows paths apart and putting them together, without touching the file system.
// Both '\' and '/' count as separators unless a function says otherwise.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plx::files {

// The text after the last separator; the whole path when there is none.
std::wstring get_file_name(const std::wstring& path);
// The file name without its last extension; "" for a name whose only '.' is its first character.
std::wstring get_file_stem(const std::wstring& path);
// Without one trailing '\' or '/'.
std::wstring remove_trailing_separator(const std::wstring& path);
// Without one trailing '\' ('/' stays).
std::wstring remove_trailing_backslash(const std::wstring& path);
// After dropping one trailing separator, the text before the last separator; "" when there is none.
std::wstring get_parent_directory(const std::wstring& path);

// Joins two parts with one '\' unless either already has a separator at the joint (then both stay). The
// first part is trimmed of blanks and tabs; when it was in double quotes, the result is too. An empty first
// part gives the second part unchanged.
std::wstring combine_path(const wchar_t* first, std::size_t first_length, const wchar_t* second,
                          std::size_t second_length);
std::wstring combine_path(const std::wstring& first, const std::wstring& second);

// Exactly one separator at the junction, blanks and quotes left as they are: nothing for an empty part; an
// empty target takes the part as it is; a separator on both sides loses the part's first one; none on either
// side gets a "\" between them.
void AppendPathPart(std::wstring& target, std::wstring_view part);
inline void JoinPath(std::wstring& target, std::wstring_view part) { AppendPathPart(target, part); }
std::wstring CombinePath(std::wstring_view base, std::wstring_view part);

// The non-empty components between separators.
std::vector<std::wstring> split_path(const std::wstring& path);

// The path of `target` relative to the directory `base` ("..\x", ".\x\", or "\x" from the drive's root
// when that is shorter); false, leaving `relative` untouched, when the two share no leading component.
bool make_relative_path(const std::wstring& base, const std::wstring& target, std::wstring& relative);

}  // namespace plx::files
