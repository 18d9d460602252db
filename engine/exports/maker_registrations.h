// Values of the maker's own Windows Installer registrations that the custom actions act on.
//
// Threading: constants.
#pragma once

namespace plx::mervik::exports {

// The upgrade codes of the maker's business management products, in the order their products are cleared.
inline constexpr const wchar_t* kBusinessUpgradeCodes[] = {L"{6E1F0A52-3C1D-4B7E-9A42-D5B0C3E71F08}",
                                                           L"{A3C79E14-58B2-4F6D-8E01-7B94D2C6A53E}"};

}  // namespace plx::mervik::exports
