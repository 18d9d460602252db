// Joining path parts with exactly one separator at the junction; "\" and "/" both count as separators. Unlike
// plx::files::combine_path, blanks and quotes are left as they are.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace plx::files {

// Nothing for an empty part; an empty target takes the part as it is; a separator on both sides loses the
// part's first one; none on either side gets a "\" between them.
void AppendPathPart(std::wstring& target, std::wstring_view part);
inline void JoinPath(std::wstring& target, std::wstring_view part) { AppendPathPart(target, part); }

std::wstring CombinePath(std::wstring_view base, std::wstring_view part);

}  // namespace plx::files
