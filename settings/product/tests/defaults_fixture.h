// The built-in defaults as one build of the running product makes them, for an installation of a given
// edition (legacy product id; -1: no installation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "packages/setup_state/tests/state_fixture.h"
#include "settings/product/defaults/product_defaults.h"

namespace plx::settings::testing {

class defaults_test : public plx::mervik::testing::state_test {
 protected:
  std::shared_ptr<ProductDefaults> build(std::int32_t edition) {
    std::filesystem::remove(ini_host());
    if (edition != -1) {
      EXPECT_TRUE(plx::mervik::testing::complete_state(edition).Save());
    }
    plx::mervik::detail::ResetStateCache();
    return plx::projects::settings_av::FillProductDefaults();
  }
  // The int32 of an entry, or nothing when the path has none (or another kind).
  static std::optional<std::int32_t> int_of(const ProductDefaults& defaults, const wchar_t* path) {
    const auto found = defaults.find(path);
    if (found == defaults.end() || found->second.Kind() != settings_lite::Int32Kind) return std::nullopt;
    return found->second.ToInt32();
  }
  static std::optional<std::wstring> text_of(const ProductDefaults& defaults, const wchar_t* path) {
    const auto found = defaults.find(path);
    if (found == defaults.end() || found->second.Kind() != settings_lite::WStringKind) return std::nullopt;
    return found->second.ToWString();
  }
};

// The tests of one brand's build.
class brand_defaults : public defaults_test {};
inline constexpr std::optional<std::int32_t> none = std::nullopt;

}  // namespace plx::settings::testing
