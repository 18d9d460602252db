// The remembered states of a dialog's "[REG]" elements: saved through the application's settings as the
// dialog's window goes (the short page name, a colon and the REG value; only the current, checked, expanded
// and collapsed bits) and added back when the page is shown again, without taking away what the page set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ui/tests/dialog_commands/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;
using plx::testing::state_of;

constexpr wchar_t kStates[] = L"IDR_HTM_CMD_STATES";

std::optional<std::uint32_t> as_bits(const std::optional<std::vector<BYTE>>& bytes) {
  if (!bytes || bytes->size() != 4) return std::nullopt;
  std::uint32_t bits = 0;
  std::memcpy(&bits, bytes->data(), 4);
  return bits;
}

class dialog_states_test : public dialog_test {};

TEST_F(dialog_states_test, StatesAreSavedAsTheWindowGoesAndAddedBackNextTime) {
  ASSERT_TRUE(open(kStates));
  on_dialog([&] {
    // Hover and visited are not remembered.
    HTMLayoutSetElementState(element(L"#remembered"), STATE_CHECKED | STATE_EXPANDED | STATE_HOVER, 0, TRUE);
    HTMLayoutSetElementState(element(L"#other"), STATE_CURRENT | STATE_VISITED, 0, TRUE);
    HTMLayoutSetElementState(element(L"#empty_reg"), STATE_CHECKED, 0, TRUE);
    HTMLayoutSetElementState(element(L"#box"), 0, STATE_CHECKED, TRUE);
  });
  EXPECT_EQ(send_element_command(L"#body", L"cancel"), 1);
  ASSERT_EQ(wait_end(), std::optional<INT_PTR>(IDCANCEL));
  EXPECT_EQ(as_bits(app().setting(L"CMD_STATES:choice")), std::optional<std::uint32_t>(0x240));
  EXPECT_EQ(as_bits(app().setting(L"CMD_STATES:other")), std::optional<std::uint32_t>(0x20));
  EXPECT_EQ(as_bits(app().setting(L"CMD_STATES:box")), std::optional<std::uint32_t>(0));
  EXPECT_FALSE(app().setting(L"CMD_STATES:").has_value()) << "an empty REG is no key";
  EXPECT_FALSE(app().setting(L"IDR_HTM_CMD_STATES:choice").has_value()) << "the short page name";

  // Next time: the stored bits are added; stray bits of the store are not.
  const std::uint32_t stray = 0xFFFF;
  app().put_setting(L"CMD_STATES:other", &stray, 4);
  const std::uint32_t expanded = STATE_EXPANDED;
  app().put_setting(L"CMD_STATES:box", &expanded, 4);
  ASSERT_TRUE(open(kStates));
  on_dialog([&] {
    EXPECT_EQ(state_of(element(L"#remembered")) & 0xFFFF & ~UINT{STATE_FOCUS | STATE_HOVER}, STATE_CHECKED | STATE_EXPANDED);
    EXPECT_EQ(state_of(element(L"#other")) & 0xFFFF & ~UINT{STATE_FOCUS | STATE_HOVER},
              STATE_CURRENT | STATE_CHECKED | STATE_EXPANDED | STATE_COLLAPSED);
    EXPECT_EQ(state_of(element(L"#box")) & (STATE_CHECKED | STATE_EXPANDED), STATE_CHECKED | STATE_EXPANDED)
        << "the page's own checked state stays";
    EXPECT_EQ(state_of(element(L"#unnamed")) & STATE_CHECKED, 0u);
  });
}

}  // namespace
