#include "ui/window/attributes/localization.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "ui/window/attributes/element_queries.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr WORD kEnglish = 1033;
constexpr int kEntriesPerBlock = 16;

// Entry `id` % 16 of the block in exactly `language`: none when the block is missing or malformed.
std::optional<std::wstring> BlockEntry(HMODULE module, UINT id, WORD language) {
  const UINT block = id / kEntriesPerBlock + 1;
  if (block > 0xFFFF) return std::nullopt;
  HRSRC resource = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(block), language);
  if (!resource) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, resource)));
  const std::size_t size = SizeofResource(module, resource);
  if (!bytes) return std::nullopt;
  std::size_t at = 0;
  for (UINT slot = 0;; ++slot) {
    if (size - at < 2) return std::nullopt;
    const std::size_t units = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    if ((size - at) / 2 < units) return std::nullopt;
    if (slot == id % kEntriesPerBlock) return plx::platform::from_utf16le(bytes + at, units * 2);
    at += units * 2;
  }
}

bool EntryIn(HMODULE module, UINT id, WORD language, std::wstring& text) {
  std::optional<std::wstring> entry = BlockEntry(module, id, language);
  if (!entry) entry = language == kEnglish ? std::nullopt : BlockEntry(module, id, kEnglish);
  if (!entry || entry->empty()) return false;
  text = std::move(*entry);
  if (text.size() > kLocalizedTextMax) text.resize(kLocalizedTextMax);
  return true;
}

// Greek capitals written without tonos in all-capital text; the Romanian comma-below letters that case
// tables may miss.
wchar_t DisplayCapital(wchar_t c) {
  switch (c) {
    case 0x0386: return 0x0391;
    case 0x0388: return 0x0395;
    case 0x0389: return 0x0397;
    case 0x038A: return 0x0399;
    case 0x038C: return 0x039F;
    case 0x038E: return 0x03A5;
    case 0x038F: return 0x03A9;
    case 0x0219: return 0x0218;
    case 0x021B: return 0x021A;
    default: return c;
  }
}

// The IDS value as the C runtime reads a number: leading decimal digits, clamped to 32 bits.
long long IdsNumber(const std::wstring& text) {
  const long long value = std::wcstoll(text.c_str(), nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value;
}

std::optional<std::wstring> IdsText(const std::wstring& ids, HMODULE strings, std::optional<WORD> language) {
  const long long id = IdsNumber(ids);
  std::wstring text;
  if (language && id >= 0 && LoadStringInLanguage(strings, static_cast<UINT>(id), *language, text)) return text;
  if (id == INT_MAX || id == INT_MIN) return std::nullopt;
  std::vector<wchar_t> buffer(kLocalizedTextMax + 1);
  const int length = LoadStringW(strings, static_cast<UINT>(id), buffer.data(), static_cast<int>(buffer.size()));
  if (length <= 0) return std::nullopt;
  return std::wstring(buffer.data(), static_cast<std::size_t>(length));
}

// Markup for a text that must stay text.
std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'&') out += L"&amp;";
    else if (c == L'<') out += L"&lt;";
    else if (c == L'>') out += L"&gt;";
    else out += c;
  }
  return out;
}

void SetContent(HELEMENT element, const std::wstring& html) {
  if (html.empty()) {
    HTMLayoutSetElementInnerText16(element, L"", 0);
    return;
  }
  const std::string utf8 = plx::strings::to_narrow_utf8(html);
  HTMLayoutSetElementHtml(element, reinterpret_cast<const BYTE*>(utf8.data()), static_cast<DWORD>(utf8.size()),
                          HL_REPLACE_CONTENT);
}

std::wstring InnerText(HELEMENT element) { return plx::ui::window::InnerText(element, kLocalizedTextMax); }

}  // namespace

bool LoadStringInLanguage(HMODULE module, UINT id, WORD language, std::wstring& text) {
  return EntryIn(module, id, language, text) || (language != kEnglish && EntryIn(module, id, kEnglish, text));
}

void ToUpperDisplay(std::wstring& text) {
  if (text.size() > kLocalizedTextMax) text.resize(kLocalizedTextMax);
  if (!text.empty()) {
    std::wstring mapped(kLocalizedTextMax + 1, L'\0');
    const int length = LCMapStringW(GetThreadLocale(), LCMAP_LINGUISTIC_CASING | LCMAP_UPPERCASE, text.c_str(),
                                    static_cast<int>(text.size()), mapped.data(), static_cast<int>(mapped.size()));
    if (length > 0) {
      mapped.resize(static_cast<std::size_t>(length));
      text = std::move(mapped);
    } else {
      for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    }
  }
  for (wchar_t& c : text) c = DisplayCapital(c);
}

namespace plx::ui::attributes {

void LocalizeUnder(HELEMENT root, HMODULE strings, std::optional<WORD> language) {
  for (const htmlayout::dom_element& element : CollectMatching(root, L"[IDS],[to_upper]", false)) {
    const bool upper = HasAttribute(element.get(), "to_upper");
    if (const std::optional<std::wstring> ids = Attribute(element.get(), "IDS")) {
      std::optional<std::wstring> text = IdsText(*ids, strings, language);
      if (!text) continue;
      if (upper || HasAttribute(element.get(), "2upper")) ToUpperDisplay(*text);
      SetContent(element.get(), *text);
    } else if (upper) {
      // The element's own text stays text when it comes back as HTML.
      std::wstring text = InnerText(element.get());
      ToUpperDisplay(text);
      SetContent(element.get(), Escaped(text));
    }
  }
}

}  // namespace plx::ui::attributes
