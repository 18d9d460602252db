#include "ui/resources_urls/res_loader.h"

#include <array>
#include <cwctype>
#include <string_view>

#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"

namespace {

const wchar_t* TypeOfKind(unsigned kind) {
  switch (kind) {
    case kResPage:
    case kResStyle:
      return RT_HTML;
    case kResImage:
      return L"HTML_IMG";
    case kResCursor:
      return RT_CURSOR;
    default:
      return nullptr;
  }
}

bool MirrorsKind(unsigned kind) { return kind == kResPage || kind == kResStyle; }

std::wstring NameOfUrl(const wchar_t* url, bool& dollar) {
  dollar = false;
  const std::wstring_view text(url);
  if (text.size() <= 5 || !text.starts_with(L"res:")) return {};
  dollar = text[4] == L'$';
  std::wstring name(text.substr(dollar ? 5 : 4));
  for (wchar_t& c : name) {
    if (c == L'\\' || c == L'/' || c == L'.' || c == L'-') c = L'_';
    c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
  }
  return L"IDR_HTM_" + name;
}

// The words a right-to-left copy swaps, tried in this order at every position.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kMirrorWords{{
    {"padding-left", "padding-right"},
    {"padding-right", "padding-left"},
    {"margin-left", "margin-right"},
    {"margin-right", "margin-left"},
    {"border-left", "border-right"},
    {"border-right", "border-left"},
}};

std::string MirrorLeftRight(const BYTE* bytes, DWORD size) {
  std::string out;
  out.reserve(static_cast<std::size_t>(size) + 200);
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::size_t at = 0;
  while (at < text.size()) {
    bool swapped = false;
    for (const auto& [found, written] : kMirrorWords) {
      if (text.size() - at >= found.size() && text.compare(at, found.size(), found) == 0) {
        out.append(written);
        at += found.size();
        swapped = true;
        break;
      }
    }
    if (!swapped) out.push_back(text[at++]);
  }
  return out;
}

}  // namespace

bool IsRightToLeftLanguage(unsigned language) {
  return language == 1025 || language == 1037 || language == 1056 || language == 1065;
}

ResLoader::ResLoader(const wchar_t* url, unsigned kind) {
  if (!url) return;
  url_ = url;
  bool dollar = false;
  std::wstring name = NameOfUrl(url, dollar);
  const wchar_t* type = TypeOfKind(kind);
  if (name.empty() || !type) return;
  name_ = std::move(name);
  dollar_ = dollar;
  LoadFromModules(dollar_, name_.c_str(), type, MirrorsKind(kind));
}

bool ResLoader::LoadFromModule(HMODULE module, const wchar_t* name, const wchar_t* type, bool mirror) {
  const HRSRC info = FindResourceW(module, name, type);
  if (!info) return false;
  const HGLOBAL resource = LoadResource(module, info);
  if (!resource) return false;
  info_ = info;
  resource_ = resource;
  data_ = static_cast<const BYTE*>(LockResource(resource));
  size_ = SizeofResource(module, info);
  mirrored_.clear();
  if (mirror && data_ && size_ > 0 && IsRightToLeftLanguage(UiLanguageId.load())) mirrored_ = MirrorLeftRight(data_, size_);
  return true;
}

bool ResLoader::LoadFromModules(bool dollar, const wchar_t* name, const wchar_t* type, bool mirror) {
  if (const HMODULE extra = ExtraResourceModule().Get(); extra && LoadFromModule(extra, name, type, mirror))
    return true;
  if (extra_module_ && LoadFromModule(extra_module_, name, type, mirror)) return true;
  if (const HMODULE module = DollarResourceModule().Get(); dollar && module && LoadFromModule(module, name, type, mirror))
    return true;
  return LoadFromModule(BaseResourceModule().Get(), name, type, mirror);
}

bool ResLoader::Succeeded() const { return (data_ && resource_) || (Bytes() && Size() != 0); }

const BYTE* ResLoader::Bytes() const {
  return mirrored_.empty() ? data_ : reinterpret_cast<const BYTE*>(mirrored_.data());
}

DWORD ResLoader::Size() const { return mirrored_.empty() ? size_ : static_cast<DWORD>(mirrored_.size()); }
