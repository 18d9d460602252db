// The customised installation through mervik.exe by the keyboard alone, no click anywhere: Alt gives the
// intro's controls their keys and draws their caps (pictured); Esc takes the caps away and, as the window's
// own Esc clicks its close button, asks the quit question, which Esc answers without quitting; Alt and the
// customised installation's key lead to the components page, where Tab and space tick a group; Alt and the
// key of next lead to the progress in the setup window, and the run ends with the release installed with
// that group and nothing of its windows left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/gui_road.h"

namespace plx::e2e {
namespace {

constexpr char kOptionA[] = "widget#gen_leaf_qis_opt_a";
constexpr char kCustomInstall[] = "a#custom_install";
// Far more presses than the components page has controls: the focus comes round to every one.
constexpr int kMostTabs = 40;

bool Has(const std::string& dump, const std::string& element, const std::string& state) {
  return ElementLine(dump, element).find(state) != std::string::npos;
}

// The element's border box in the dump's view coordinates, which are the frameless window's.
RECT BoxOf(const std::string& dump, const std::string& element) {
  const std::string line = ElementLine(dump, element);
  int l = 0, t = 0, r = 0, b = 0;
  const std::size_t at = line.rfind('(');
  if (at == std::string::npos || std::sscanf(line.c_str() + at, "(%d,%d,%d,%d)", &l, &t, &r, &b) != 4) {
    ADD_FAILURE() << "no box of " << element << " in " << line;
  }
  return RECT{l, t, r, b};
}

// Whether two pictures of a window agree around `box` and just below it, where the cap of its key goes.
bool SameAround(const platform::picture& a, const platform::picture& b, const RECT& box) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return false;
  for (int y = std::max<int>(box.top, 0); y < std::min<int>(box.bottom + 20, a.height); ++y)
    for (int x = std::max<int>(box.left, 0); x < std::min<int>(box.right, a.width); ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

// The key text that types an access key ("U" is typed "u": a capital would add Shift).
std::string Typed(const std::string& key) {
  std::string typed = key;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return typed;
}

class GuiKeyboard : public GuiRoad {
 protected:
  void SetUp() override {
    GuiRoad::SetUp();
    if (HasFatalFailure()) return;
    ShowOptionAUnchecked();
  }

  // Alt on `window`, and its dump once the page's element `fresh` has a key (the keys of an earlier page's
  // elements stay until the next Alt); "" (with a failure) when none came.
  static std::string AfterAlt(const InteractiveRun& run, const session_window& window, const std::string& fresh) {
    if (!Keys(window, "{ALT}")) return "";
    std::string dump;
    if (!run.Eventually([&] {
          dump = Dump(window);
          return !AccessKey(dump, fresh).empty();
        })) {
      ADD_FAILURE() << "Alt gave " << fresh << " no key\n" << dump;
      return "";
    }
    return dump;
  }

  // Pictures `window` as `name` until the picture around `box` differs from `before`'s (`differ`) or
  // agrees with it again; false (with a failure) when it never does.
  static bool PicturedUntil(const InteractiveRun& run, const session_window& window, const std::string& name,
                            const std::string& before, const RECT& box, bool differ) {
    const platform::picture reference = Pictured(before);
    const bool settled = run.Eventually([&] {
      return Picture(window, name) && SameAround(Pictured(name), reference, box) != differ;
    });
    EXPECT_TRUE(settled) << name << (differ ? ": no cap drawn" : ": the caps stay");
    return settled;
  }
};

TEST_F(GuiKeyboard, TheCustomisedInstallationByKeysAloneInstallsTheTickedGroup) {
  InteractiveRun run(Command(L" /progress_type:dialog"), {kThirdPackageCopied});
  ASSERT_TRUE(run.started());
  const std::optional<session_window> intro = FirstPage(run, "intro");
  ASSERT_TRUE(intro);
  // The page settled before the pictures are compared: the express button focused, the remote offer in.
  std::string dump;
  ASSERT_TRUE(run.Eventually([&] {
    dump = Dump(*intro);
    return Has(dump, "button#express_install", ":focus") && !ElementLine(dump, "button#remote_offer_accept").empty();
  })) << dump << EngineLog();
  EXPECT_EQ(AccessKey(dump, kCustomInstall), "") << "no key before Alt";
  ASSERT_TRUE(Picture(*intro, "intro-settled"));

  // Alt: every control gets its key, the customised installation's link among them; its cap is drawn.
  dump = AfterAlt(run, *intro, kCustomInstall);
  ASSERT_NE(dump, "");
  const std::string custom = AccessKey(dump, kCustomInstall);
  ASSERT_EQ(custom.size(), 1u) << dump;
  EXPECT_NE(AccessKey(dump, "button#express_install"), custom) << dump;
  const RECT link = BoxOf(dump, kCustomInstall);
  ASSERT_TRUE(PicturedUntil(run, *intro, "intro-access-keys", "intro-settled", link, true));

  // Esc: the caps go, and the window's Esc (its close button's) asks whether to quit; Esc there goes on.
  ASSERT_TRUE(Keys(*intro, "{ESC}"));
  const std::optional<session_window> question = run.WindowShowing("button#yes ");
  ASSERT_TRUE(question) << EngineLog();
  EXPECT_NE(question->owner_handle, intro->owner_handle);
  ASSERT_TRUE(Keys(*question, "{ESC}"));
  ASSERT_TRUE(run.Eventually([&] { return run.Windows().size() == 1; })) << "the question closes";
  EXPECT_TRUE(PicturedUntil(run, *intro, "intro-hints-hidden", "intro-settled", link, false));
  ASSERT_NE(Dump(*intro).find("[PxBehav_Intro]"), std::string::npos) << "the intro stays\n" << EngineLog();

  // Alt and the link's key (typed alone while the hints show; Alt gives it the same key again): the
  // components page.
  ASSERT_TRUE(Keys(*intro, "{ALT}" + Typed(custom)));
  const std::optional<session_window> groups = PageShowing(run, "PxBehav_Groups", &dump);
  ASSERT_TRUE(groups);
  ASSERT_FALSE(Checked(dump, kOptionA)) << dump;

  // The group's check box has no label to take a key from: Tab brings the focus to it, space ticks it.
  for (int tabs = 0; tabs < kMostTabs && !Has(dump, kOptionA, ":focus"); ++tabs) {
    const std::string before = dump;
    ASSERT_TRUE(Keys(*groups, "{TAB}"));
    ASSERT_TRUE(run.Eventually([&] {
      dump = Dump(*groups);
      return dump != before;
    })) << "Tab moved no focus\n" << dump;
  }
  ASSERT_TRUE(Has(dump, kOptionA, ":focus")) << dump;
  ASSERT_TRUE(Keys(*groups, "{SPACE}"));
  ASSERT_TRUE(run.Eventually([&] {
    dump = Dump(*groups);
    return Checked(dump, kOptionA);
  })) << dump << EngineLog();
  EXPECT_TRUE(Picture(*groups, "components-opt-a"));

  // Alt and the key of next (the frame's button, whose key Alt gives again on this page): the progress.
  dump = AfterAlt(run, *groups, "widget#combo_type");
  const std::string next = AccessKey(dump, "button#next");
  ASSERT_EQ(next.size(), 1u) << dump;
  ASSERT_TRUE(Picture(*groups, "components-access-keys"));
  ASSERT_TRUE(Keys(*groups, Typed(next)));
  // The progress page comes while the run goes to its hold: a key that answered nothing fails here.
  ASSERT_TRUE(run.Eventually([&] {
    dump = Dump(*groups);
    return dump.find("[PxBehav_Progress]") != std::string::npos;
  })) << dump << EngineLog();
  ASSERT_TRUE(run.WaitHeld()) << "the run ended before its hold\n" << EngineLog();
  EXPECT_TRUE(Picture(*groups, "progress"));
  run.Go();

  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "") << EngineLog();
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_a"), L"1");
  ExpectNothingLeftOf(run.pid());
}

}  // namespace
}  // namespace plx::e2e
