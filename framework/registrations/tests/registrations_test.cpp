#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/mi/version_checks.h"
#include "framework/registrations/registrations.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::tasklib::make_reg_cookie;
using plx::tasklib::registrations;

class Registrations : public plx::testing::machine_test {
 protected:
  std::vector<std::string> ended;
  std::shared_ptr<plx::tasklib::keep_registered> cookie(std::string name) {
    return make_reg_cookie([this, name] { ended.push_back(name); });
  }
};

TEST_F(Registrations, CookieEndsItsRegistrationOnceAtItsLastRelease) {
  auto first = cookie("a");
  auto copy = first;
  first.reset();
  EXPECT_TRUE(ended.empty());
  plx::mi::CheckInterfaceBaseVersion(*copy);
  plx::mi::CheckInterfaceVersion(*copy, plx::tasklib::keep_registered::type_name, 1);
  copy.reset();
  EXPECT_EQ(ended, std::vector<std::string>{"a"});
}

TEST_F(Registrations, ClearReleasesTheLastAddedFirstAndIgnoresEmptyCookies) {
  registrations list;
  list.add(cookie("a"));
  list.add(nullptr);
  list.add(cookie("b"));
  auto kept = cookie("c");
  list.add(kept);
  list.add(cookie("d"));
  list.clear();
  EXPECT_EQ(ended, (std::vector<std::string>{"d", "b", "a"}));  // "c" still has an owner
  kept.reset();
  EXPECT_EQ(ended.back(), "c");
}

TEST_F(Registrations, CookiesMayUseTheirListWhileItClears) {
  auto list = std::make_unique<registrations>();
  registrations* l = list.get();
  list->add(cookie("a"));
  list->add(make_reg_cookie([this, l] {
    ended.push_back("adds");
    l->add(cookie("late"));  // registered while clearing: cleared in the same pass
  }));
  list->add(make_reg_cookie([this, l] {
    ended.push_back("clears");
    l->clear();
  }));
  list.reset();  // destruction clears
  EXPECT_EQ(ended, (std::vector<std::string>{"clears", "adds", "late", "a"}));
}

}  // namespace
