// The progress bar behaviour on a page of the test module that links the framework's progress style sheet: the
// value, a percentage, sets the width of the inner ".progress" bar from the margin box of the element; and
// the multimedia-timer registry of dialog windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/progress/mm_timer.h"
#include "ui/progress/progress_anim.h"
#include "ui/tests/support/core_fixture.h"

namespace {

using plx::ui_testing::core_test;

class ProgressBarTest : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    app().AddBehaviour(std::make_unique<PxBehav_ProgressAnim>());
    ASSERT_EQ(attach(L"IDR_HTM_SCR_PROGRESS"), 0u);
  }

  // The bar's computed "width" (the run-time text the behaviour writes, as the engine resolves it) and its
  // border-box width as laid out.
  struct Bar {
    std::wstring style;
    LONG laid_out = -1;
  };
  Bar BarOf(const char* bar_id) {
    Bar bar;
    on_gui([&] {
      HELEMENT element = window().GetElementById(bar_id);
      ASSERT_NE(element, nullptr);
      HTMLayoutGetStyleAttribute(
          element, "width", [](LPCWSTR text, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(text, length); },
          &bar.style);
      RECT box{};
      ASSERT_EQ(HTMLayoutGetElementLocation(element, &box, HL_ROOT_RELATIVE | HL_BORDER_BOX), HL_OK);
      bar.laid_out = box.right - box.left;
    });
    return bar;
  }
  void SetValue(const char* id, const HL_VALUE& value) {
    on_gui([&] {
      HELEMENT element = window().GetElementById(id);
      ASSERT_NE(element, nullptr);
      EXPECT_EQ(HTMLayoutControlSetValue(element, &value), HL_OK);
    });
  }
};

HL_VALUE Int(INT value) { return HL_VALUE{HL_T_INT, value, 0.0, nullptr}; }

TEST_F(ProgressBarTest, AttachingSetsTheValueZero) {
  // 0 of 300 pixels: -10, which the engine computes and lays out as no width.
  EXPECT_EQ(BarOf("wide_bar").style, L"0px");
  EXPECT_EQ(BarOf("wide_bar").laid_out, 0);
}

TEST_F(ProgressBarTest, TheValueSizesTheBarFromTheMarginBoxLessFourAndTen) {
  struct Case {
    const char* element;
    const char* bar;
    HL_VALUE value;
    const wchar_t* width;  // computed: -10 becomes 0px
    LONG laid_out;
  };
  const Case cases[] = {
      {"wide", "wide_bar", Int(100), L"286px", 286},
      {"wide", "wide_bar", Int(0), L"0px", 0},
      {"wide", "wide_bar", Int(50), L"140px", 140},
      {"wide", "wide_bar", Int(99), L"286px", 286},   // 297 is more than 300 - 4
      {"wide", "wide_bar", Int(200), L"286px", 286},  // past 100 the bar stays inside
      {"odd", "odd_bar", Int(33), L"89px", 89},       // truncate(0.33 x 301) - 10
      {"margins", "margins_bar", Int(100), L"286px", 286},  // the margin box: 280 + 2 x 10
      // Any value that is no integer counts as 0.
      {"wide", "wide_bar", HL_VALUE{HL_T_STRING, 0, 0.0, L"50"}, L"0px", 0},
      {"wide", "wide_bar", HL_VALUE{HL_T_FLOAT, 0, 50.0, nullptr}, L"0px", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.element << " value type " << c.value.type << " int " << c.value.int_value);
    SetValue(c.element, Int(7));  // a different width first, so that each case shows its own
    SetValue(c.element, c.value);
    const Bar bar = BarOf(c.bar);
    EXPECT_EQ(bar.style, c.width);
    EXPECT_EQ(bar.laid_out, c.laid_out);
  }
}

TEST(MultimediaTimerRegistryTest, AWindowRegisteredTwiceIsListedOnceAndOneUnregistrationRemovesIt) {
  CMMTimer& registry = CMMTimer::Instance();
  EXPECT_EQ(&registry, &CMMTimer::Instance());
  const HWND first = reinterpret_cast<HWND>(0x1010);
  const HWND second = reinterpret_cast<HWND>(0x2020);
  ASSERT_TRUE(registry.Windows().empty());
  registry.Register(first);
  registry.Register(first);
  registry.Register(second);
  EXPECT_EQ(registry.Windows(), (std::vector<HWND>{first, second}));
  registry.Unregister(first);
  EXPECT_EQ(registry.Windows(), std::vector<HWND>{second});
  registry.Unregister(first);  // no longer listed: nothing happens
  EXPECT_EQ(registry.Windows(), std::vector<HWND>{second});
  registry.Unregister(second);
  EXPECT_TRUE(registry.Windows().empty());
  EXPECT_FALSE(registry.TimerRunning());  // nothing starts the timer
}

}  // namespace
