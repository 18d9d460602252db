/*
 * Substitutes in the by-value copy; resuming past each inserted value keeps a value that contains
 * the token from looping forever.
 */
#include "remote/kyrn/text_tokens.h"

namespace plx::kyrn {

std::wstring ReplaceEveryToken(std::wstring text, const std::wstring& token, const std::wstring& value) {
  if (token.empty()) return text;
  for (std::size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
  return text;
}

}  // namespace plx::kyrn
