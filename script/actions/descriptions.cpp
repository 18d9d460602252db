// The progress texts of actions from the engine module's string table, and the system's error texts.
#include <cwctype>

#include "platform/windows.h"
#include "platform/wide.h"
#include "script/actions/action.h"

namespace plx::repository {

namespace {

// The module that holds this code: Mervik.dll, or the program the script library is linked into.
HMODULE EngineModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&EngineModule), &module);
  return module;
}

// Entry id % 16 of the block that holds id in exactly `language`; false when there is no such block.
bool FindEntry(HMODULE module, std::uint32_t id, std::uint16_t language, std::wstring& text) {
  HRSRC found = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  if (!bytes) return false;
  const std::size_t size = SizeofResource(module, found);
  std::size_t at = 0;
  for (std::uint32_t slot = 0; slot < 16; ++slot) {
    if (at + 2 > size) return true;  // a short block holds empty entries
    const std::size_t units = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    if (units * 2 > size - at) return true;
    if (slot == id % 16) {
      text = platform::from_utf16le(bytes + at, units * 2);
      return true;
    }
    at += units * 2;
  }
  return true;
}

}  // namespace

std::wstring ActionGeneric::LoadDescriptionText(std::uint32_t id, std::uint16_t language) {
  constexpr std::uint16_t kEnglish = 1033;
  if (language == 0) language = kEnglish;
  const HMODULE module = EngineModule();
  if (!module) return {};
  std::wstring text;
  if (!FindEntry(module, id, language, text)) {
    language = kEnglish;
    if (!FindEntry(module, id, language, text)) return {};
  }
  if (text.empty() && language != kEnglish) FindEntry(module, id, kEnglish, text);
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
