// The address's keys that the setup window gives, on the real GUI thread: the page on screen without its
// "res:" scheme, and the window size of the normal or the small layout.
#include <gtest/gtest.h>

#include <string>

#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/tests/support/ipm_address.h"
#include "ui/setup/tests/support/setup_window_fixture.h"

namespace {

using plx::setup_testing::display_case;
using plx::setup_testing::read_ipm_address;

struct window_case {
  const char* name;
  display_case display;
  const wchar_t* width;
  const wchar_t* height;
};

class IpmWindow : public plx::setup_testing::setup_window_test, public ::testing::WithParamInterface<window_case> {
 protected:
  display_case display() const override { return GetParam().display; }
};

TEST_P(IpmWindow, TheShownPageAndTheLayoutGiveTheScreenAndSizeKeys) {
  ASSERT_NO_FATAL_FAILURE(show_frame_page());
  std::wstring url;
  gui([&] { url = BuildIpmUrl(2, 222); });
  const plx::setup_testing::ipm_address address = read_ipm_address(url);
  EXPECT_EQ(address[L"p_scr"], L"progress");
  EXPECT_EQ(address[L"p_wndwidth"], GetParam().width);
  EXPECT_EQ(address[L"p_wndheight"], GetParam().height);
  EXPECT_EQ(plx::setup_testing::ipm_key_order_fault(address.names()), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, IpmWindow,
                         ::testing::Values(window_case{"normal", {1366, 768, 96}, L"1010", L"674"},
                                           window_case{"small", {1366, 768, 144}, L"750", L"550"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
