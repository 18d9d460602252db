#include "products/browser_codes/browser_table.h"

#include <algorithm>
#include <cwctype>

namespace plx::branding {

namespace {

const std::vector<BrowserRecord> kBrowsers = {
    {0x1, 0x1, "Internet Explorer", "ie", L"iexplore"},
    {0x2, 0x2, "MicrosoftEdge", "edge", L"MicrosoftEdge"},
    {0x4000, 0xC000, "Microsoft Edge", "msedge", L"msedge"},
    {0x8000, 0xC000, "Microsoft Edge Dev", "msedge", L"msedge"},
    {0x4, 0x1C, "Firefox", "firefox", L"firefox"},
    {0x8, 0x1C, "Firefox Nightly", "firefox", L"firefox"},
    {0x10, 0x1C, "Firefox Developer Edition", "firefox", L"firefox"},
    {0x20, 0x20060, "Google Chrome", "chrome", L"chrome"},
    {0x40, 0x20060, "Google Chrome Canary", "chrome", L"chrome"},
    {0x20000, 0x20060, "Google Chrome Beta", "chrome", L"chrome"},
    {0x80, 0x80, "Brave", "brave", L"brave"},
    {0x100, 0x100, "Harbex Stable", "hxb", L"HarbexBrowser"},
    {0x200, 0x200, "Opera Stable", "opera", L"opera"},
    {0x400, 0x400, "Safari", "safari", L"safari"},
    {0x800, 0x800, "Vivaldi", "vivaldi", L"vivaldi"},
    {0x1000, 0x1000, "Dorad Kelvane", "pkv", L"DoradBrowser"},
    {0x2000, 0x2000, "Xal Kelvane", "xalkv", L"XalBrowser"},
    {0x10000, 0x10000, "Yandex", "yandex", L"Yandex"},
    {0x80000, 0x80000, "Tolvar Private Browser", "tolvarkv", L"TolvarBrowser"},
    {0x40000, 0x40000, "Dustwell Browser", "dustwellkv", L"DustwellBrowser"},
    {0x100000, 0x100000, "Yelda Kelvane", "yeldakv", L"YeldaBrowser"},
    {0x200000, 0x200000, "Vorm", "Vorm", L"Vorm"},
};

template <class Matches>
const BrowserRecord* Find(Matches matches) {
  const auto found = std::find_if(kBrowsers.begin(), kBrowsers.end(), matches);
  return found == kBrowsers.end() ? nullptr : &*found;
}

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

}  // namespace

const std::vector<BrowserRecord>& browser_table() { return kBrowsers; }

const BrowserRecord* find_browser_by_bit(std::uint32_t bit) {
  return Find([bit](const BrowserRecord& r) { return r.bit == bit; });
}

const BrowserRecord* find_browser_by_display_name(std::string_view name) {
  return Find([name](const BrowserRecord& r) { return r.display_name == name; });
}

const BrowserRecord* find_browser_by_process_name(std::wstring_view name) {
  return Find([name](const BrowserRecord& r) { return SameTextIgnoringCase(r.process_name, name); });
}

}  // namespace plx::branding
