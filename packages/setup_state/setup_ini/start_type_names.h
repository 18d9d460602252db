// The names under which setup.ini keeps the start types of a delayed phase; shared by its reader and writer.
//
// Threading: constant tables.
#pragma once

#include <cstddef>
#include <utility>

#include "packages/setup_state/setup_ini/setup_ini.h"

namespace plx::mervik::detail {

inline constexpr std::pair<const wchar_t*, SetupStartType> kSetupStartTypeNames[] = {
    {L"Silent", SetupStartType::Silent}, {L"Progress", SetupStartType::Progress}, {L"ShellIcon", SetupStartType::ShellIcon}};
inline constexpr std::pair<const wchar_t*, SetupProgressType> kSetupProgressTypeNames[] = {
    {L"Toaster", SetupProgressType::Toaster}, {L"Nag", SetupProgressType::Nag}, {L"Dialog", SetupProgressType::Dialog}};
inline constexpr std::pair<const wchar_t*, UiStartType> kUiStartTypeNames[] = {
    {L"Silent", UiStartType::Silent}, {L"Welcome", UiStartType::Welcome}};

// The name of a value, or null for a value without one (written as no key).
template <typename Enum, std::size_t N>
const wchar_t* name_of(const std::pair<const wchar_t*, Enum> (&names)[N], Enum value) {
  for (const auto& [name, named] : names) {
    if (named == value) return name;
  }
  return nullptr;
}

}  // namespace plx::mervik::detail
