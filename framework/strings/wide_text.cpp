#include "framework/strings/wide_text.h"

namespace plx::strings {

void ReplaceAllWide(std::wstring& text, std::wstring_view find, std::wstring_view replacement) {
  if (find.empty()) return;
  if (replacement.size() > find.size()) {
    // Grow once to the final length rather than at each replacement.
    std::size_t count = 0;
    for (std::size_t at = text.find(find); at != std::wstring::npos; at = text.find(find, at + find.size())) {
      ++count;
    }
    if (count == 0) return;
    text.reserve(text.size() + count * (replacement.size() - find.size()));
  }
  for (std::size_t at = text.find(find); at != std::wstring::npos;
       at = text.find(find, at + replacement.size())) {
    text.replace(at, find.size(), replacement);
  }
}

}  // namespace plx::strings
