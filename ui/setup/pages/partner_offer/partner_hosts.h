// The partner's web pages that the partner offer pages open: its terms and privacy pages, on hosts that are
// settings of this build, in one place. A template's "%s" is the setup language's locale ("en_US").
//
// Threading: constants; any thread.
#pragma once

namespace plx::setup_pages {

// The browser's terms (a template) and privacy page.
inline constexpr wchar_t kBrowserTermsTemplate[] = L"https://www.google.test/intl/%s/chrome/browser/privacy/eula_text.html";
inline constexpr wchar_t kBrowserPrivacyUrl[] = L"https://www.google.test/chrome/browser/privacy/";
// The terms of the browser and the toolbar together (a template).
inline constexpr wchar_t kPartnerTermsTemplate[] = L"https://www.google.test/intl/%s/policies/terms/";
// The toolbar's terms (a template), addressed by plain HTTP.
inline constexpr wchar_t kToolbarTermsTemplate[] = L"http://toolbar.google.test/intl/%s/toolbar/ie/partnereula.html";

}  // namespace plx::setup_pages
