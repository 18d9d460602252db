// The setup language chosen for a language id among the languages the local storage allows.
#include <gtest/gtest.h>

#include <set>

#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class SetupLanguageChoice : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.language = L"de-DE";  // the user's default language 1031
    p.locale = 0x0407;
    return p;
  }
};

TEST_F(SetupLanguageChoice, ATableOfIdsAndAllowedSets) {
  const struct {
    const char* name;
    std::uint16_t id;
    std::set<std::uint16_t> allowed;
    bool with_storage;
    std::uint16_t expected;
  } cases[] = {
      {"1024 is the user's default", 1024, {}, true, 1031},
      {"0 is the user's default", 0, {}, true, 1031},
      {"Serbian of Serbia, Cyrillic", 0x281A, {}, true, 2074},
      {"Serbian of Montenegro, Latin", 0x241A, {}, true, 2074},
      {"Croatian stays", 0x041A, {}, true, 1050},
      {"exact", 1036, {}, true, 1036},
      {"exact and allowed", 1036, {1031, 1036}, true, 1036},
      {"same primary language", 0x0C07, {}, true, 1031},  // German of Austria
      {"primary language allowed through another id", 0x0C0C, {1036}, true, 1036},
      {"unknown id, smallest allowed", 0x047F, {1031, 1036}, true, 1031},
      {"unknown id, English allowed", 0x047F, {1031, 1033}, true, 1033},
      {"unknown id, empty set", 0x047F, {}, true, 1033},
      {"not allowed, smallest allowed", 1036, {1031}, true, 1031},
      {"no local storage allows every language", 1036, {}, false, 1036},
      {"an allowed id the table lacks ends in English", 0x047F, {0x047E}, true, 1033},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MervikProcess process;
    if (c.with_storage) {
      ASSERT_EQ(process.Init(), 0u);
      process.local_storage()->supported_languages = c.allowed;
    }
    const SetupLanguage* found = process.FindSetupLanguage(c.id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->language_id, c.expected);
  }
}

}  // namespace
}  // namespace plx::mervik
