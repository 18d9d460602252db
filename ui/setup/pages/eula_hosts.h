// The web hosts of the end-user licence pages the frame's EULA links open, one per brand group of editions:
// settings of this build, in one place.
//
// Threading: constants; any thread.
#pragma once

namespace plx::setup_pages {

// The main brand's and the sister brand's sites: "/<locale>/eula#pc" on each.
inline constexpr wchar_t kDoradEulaHost[] = L"www.dorad.test";
inline constexpr wchar_t kXalEulaHost[] = L"www.xal.test";
// The Yelda brand's site and the Tolvar brand's redirect service: a fixed path on each.
inline constexpr wchar_t kYeldaEulaHost[] = L"www.yelda.test";
inline constexpr wchar_t kTolvarRedirectHost[] = L"redirect.tolvar.test";

}  // namespace plx::setup_pages
