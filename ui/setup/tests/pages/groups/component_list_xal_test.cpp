// The components page's list for the sister brand Xal: seven leaves per column, the last column taking the
// rest after what it holds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/groups/groups_page_fixture.h"

namespace {

class ComponentListXal : public plx::setup_testing::groups_page_test {};

TEST_F(ComponentListXal, LeavesFillSevenPerColumn) {
  const struct {
    int leaves;
    std::vector<std::size_t> columns;
  } rows[] = {{9, {7, 2, 0, 0}}, {40, {7, 7, 7, 19}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.leaves << " leaves");
    define(numbered(r.leaves));
    ASSERT_NE(show_groups(), nullptr);
    EXPECT_EQ(column_counts(), r.columns);
    const std::vector<std::wstring> last = leaves_in(L"tree_column_4");
    if (r.leaves > 28) {
      EXPECT_EQ(last.back(), L"gen_leaf_leaf_" + std::to_wstring(r.leaves));
    }
  }
  // The browse button takes the brand's class and its text as its accessible name.
  EXPECT_NE(attribute(L"choose_path", "class").value_or(L"").find(L"px_button_browse"), std::wstring::npos);
  EXPECT_EQ(attribute(L"choose_path", "acc_text"), L"Change");
  EXPECT_FALSE(has(L"back_xal", "hidden"));
  EXPECT_TRUE(has(L"back", "hidden"));
}

}  // namespace
