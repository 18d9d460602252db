// Values of the maker's own Windows Installer registrations that the custom actions act on.
//
// Threading: constants.
#pragma once

namespace plx::mervik::exports {

// The upgrade codes of the maker's business management products, in the order their products are cleared.
inline constexpr const wchar_t* kBusinessUpgradeCodes[] = {L"{6E1F0A52-3C1D-4B7E-9A42-D5B0C3E71F08}",
                                                           L"{A3C79E14-58B2-4F6D-8E01-7B94D2C6A53E}"};

// The maker's vendor identifier with the persistence partner's kit, and the four applications the product
// registered with it, in the order they are reported uninstalled (36 characters, no braces, upper case).
inline constexpr const wchar_t* kPartnerVendorId = L"4B7D1E20-96A3-4C58-B0F2-3E8A61D5C974";
inline constexpr const wchar_t* kPartnerApplicationIds[] = {
    L"0F3A2C71-5D84-4E96-A1B7-C28E9D4F6A03", L"7C1E94B2-3A60-4D8F-9E25-B6F0A37D1C48",
    L"A95D3F08-1B27-4C6E-8D4A-E70C52B91F36", L"D2486E1C-7F93-45B0-A6C1-9B3E08F7D25A"};

}  // namespace plx::mervik::exports
