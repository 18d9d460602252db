// The partner brand codes of the offered products: identifiers the partners gave the maker (four upper-case
// letters; the maker's browser takes three digits), not secrets. `PartnerBrandCodeSet` is the set of every
// code the maker installs Chrome with, by which an installed Chrome is recognised as installed through us.
//
// Threading: constants and a set built once; any thread.
#pragma once

#include <set>
#include <string>

namespace plx::branding {

// Chrome's default codes by brand family, install kind and Windows generation.
struct ChromeCodeFamily {
  const wchar_t* kind1_windows10;
  const wchar_t* kind1_windows8;
  const wchar_t* kind1_older;
  const wchar_t* other_windows10;
  const wchar_t* other_windows8;
  const wchar_t* other_older;
};
inline constexpr ChromeCodeFamily kChromeCodesMain = {L"DRQA", L"DRQB", L"DRQC", L"DRQD", L"DRQE", L"DRQF"};
inline constexpr ChromeCodeFamily kChromeCodesXal = {L"XLQA", L"XLQB", L"XLQC", L"XLQD", L"XLQE", L"XLQF"};
inline constexpr const wchar_t* kChromeReactivationMain = L"DRRV";
inline constexpr const wchar_t* kChromeReactivationXal = L"XLRV";
inline constexpr const wchar_t* kToolbarCodeMain = L"DRTB";
inline constexpr const wchar_t* kToolbarCodeXal = L"XLTB";
inline constexpr const wchar_t* kKelvaneCode = L"417";

// Every Chrome code above.
const std::set<std::wstring>& PartnerBrandCodeSet();

}  // namespace plx::branding
