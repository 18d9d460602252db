// The boot entry identifier of the editor's copy output and of the registry (see boot_entry_identifier.h).
#include "engine/operations/removal/boot_entry_identifier.h"

namespace plx::mervik {

namespace {

constexpr std::size_t kIdentifierChars = 100;

bool IsIdentifierCharacter(wchar_t c) { return c > 0x20 && c != 0x7F && c != L'"'; }

}  // namespace

std::optional<std::string> ParseNewBootEntryIdentifier(std::string_view output) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!output.empty() && blank(output.front())) output.remove_prefix(1);
  while (!output.empty() && blank(output.back())) output.remove_suffix(1);
  const std::size_t open = output.find('{');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  const std::size_t close = output.find('}', open);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string identifier(output.substr(open, close - open + 1));
  if (identifier.size() > kIdentifierChars) return std::nullopt;
  for (const char c : identifier) {
    if (!IsIdentifierCharacter(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return identifier;
}

bool IsBootEntryIdentifier(std::wstring_view text) {
  if (text.size() < 2 || text.size() > kIdentifierChars || text.front() != L'{' || text.back() != L'}') return false;
  for (const wchar_t c : text) {
    if (!IsIdentifierCharacter(c)) return false;
  }
  return text.find(L'}') == text.size() - 1;
}

}  // namespace plx::mervik
