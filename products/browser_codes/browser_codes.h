// The distribution codes under which the maker's own distributions of another vendor's browser are tagged, and
// the code that the browser's updater recorded on this machine (the value "brand" of the browser's
// client-state key), so that the offers can tell whether the browser here came through the maker.
//
// Thread safety: the set is built once when the module loads and only read afterwards; the registry read keeps
// no state. Any thread.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace plx::branding {

// 91 codes: 85 of four upper-case letters and 6 of "_" and four upper-case letters.
const std::set<std::wstring>& browser_distribution_codes();

// Exactly one of the codes: case-sensitive, no trimming.
bool is_browser_distribution_code(const std::wstring& code);

// The client-state key where the browser's updater records its distribution code.
inline constexpr const wchar_t* kBrowserClientStateKey =
    L"Software\\Kestrel\\Update\\ClientState\\{4E1C8A2B-6D3F-4B70-9A15-C8E2F07D3B96}";

// The recorded code: the user's key first, then the machine's (the updater is a 32-bit program); none when
// neither holds a text value "brand".
std::optional<std::wstring> read_recorded_browser_code();

}  // namespace plx::branding
