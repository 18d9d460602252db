// The progress texts of actions from the engine module's string table, and the system's error texts.
#include <cwctype>

#include "platform/memory/memory_regions.h"
#include "platform/windows.h"
#include "platform/base/wide.h"
#include "script/actions/action.h"
#include "script/actions/string_table.h"

namespace plx::repository {

HMODULE EngineModule() {
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(reinterpret_cast<const void*>(&EngineModule), &info, sizeof info) != sizeof info) return nullptr;
  return static_cast<HMODULE>(info.AllocationBase);
}

std::wstring ActionGeneric::LoadDescriptionText(std::uint32_t id, std::uint16_t language) {
  constexpr std::uint16_t kEnglish = 1033;
  if (language == 0) language = kEnglish;
  const HMODULE module = EngineModule();
  if (!module) return {};
  std::wstring text;
  if (!FindStringTableEntry(module, id, language, text)) {
    language = kEnglish;
    if (!FindStringTableEntry(module, id, language, text)) return {};
  }
  if (text.empty() && language != kEnglish) FindStringTableEntry(module, id, kEnglish, text);
  return text;
}

std::wstring WideFormatTemplate(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != L'%' || i + 1 >= text.size()) continue;
    if (text[i + 1] == L'%') {
      out += text[++i];
    } else if (text[i + 1] == L's') {
      out += L'l';
    }
  }
  return out;
}

std::wstring GetSystemErrorText(std::uint32_t code) {
  LPWSTR buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                     nullptr, code, 1033, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer) text.assign(buffer, length);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  if (text.empty()) text = std::to_wstring(code);
  return text;
}

}  // namespace plx::repository
