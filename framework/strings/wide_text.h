// Joining and replacing in wide text.
//
// Thread safety: pure functions over the caller's objects; safe from any thread.
#pragma once

#include <cstddef>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

namespace plx::strings {

// The elements (anything a std::wstring_view can be made from) with `separator` between them. The separator
// is `separator_length` characters, or up to its terminating zero for -1; a null separator is empty.
template <class Iterator>
std::wstring JoinWide(Iterator first, Iterator last, const wchar_t* separator,
                      std::size_t separator_length = static_cast<std::size_t>(-1)) {
  std::wstring_view glue;
  if (separator != nullptr) {
    glue = separator_length == static_cast<std::size_t>(-1) ? std::wstring_view(separator)
                                                            : std::wstring_view(separator, separator_length);
  }
  std::wstring result;
  for (; first != last; ++first) {
    result.append(std::wstring_view(*first));
    result.append(glue);
  }
  if (!result.empty()) result.erase(result.size() - glue.size());
  return result;
}

template <class Range>
std::wstring JoinWide(const Range& range, const wchar_t* separator,
                      std::size_t separator_length = static_cast<std::size_t>(-1)) {
  return JoinWide(std::begin(range), std::end(range), separator, separator_length);
}

// Replaces every occurrence of `find` in `text`, left to right; inserted text is not searched again. An
// empty `find` changes nothing.
void ReplaceAllWide(std::wstring& text, std::wstring_view find, std::wstring_view replacement);

}  // namespace plx::strings
