// Starting browsers: the command line each family's command becomes (the URL in place of "%1",
// percent-encoded so that it stays one argument; the profile option of the Chrome and Firefox families; the
// legacy Edge scheme), what is refused, the first command that starts winning, and from an elevated process
// the start under the session user's limited token or, without a session user, nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_standin.h"
#include "ui/browser/browser_launch.h"
#include "ui/browser/browser_table.h"
#include "ui/tests/browser/browser_registry.h"

namespace {

using namespace plx::ui::browser;
using namespace plx::ui_testing;

// Splits a line by the rules of CommandLineToArgvW, so that tests can check what a started program
// would see as its arguments. The strings are copied before LocalFree because the array and its
// strings share one block. An empty line would give the running program's path, not an empty
// vector.
std::vector<std::wstring> argv_of(const std::wstring& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(argv, argv + count);
  LocalFree(argv);
  return out;
}

// The lines are compared character by character, so the doubled blanks count. The Chrome option
// goes in before the first "--" with a blank on either side, next to the blank already there;
// removing -osint for Firefox leaves the blanks from both its sides. Several rows also pin that
// the URL and the profile never act on each other: "--" or "-osint" inside a URL, or "%1" as a
// profile, is plain text.
TEST(BrowserCommandLine, EachFamilysCommandBecomesItsLineWithTheUrlAsOneArgument) {
  const std::wstring chrome = L"\"C:\\c\\chrome.exe\" --single-argument %1";
  const std::wstring firefox = L"\"C:\\f\\firefox.exe\" -osint -url \"%1\"";
  const struct {
    const char* what;
    // A family without rules of its own gets only the URL substitution; the 0x800 rows show that.
    DWORD family;
    std::wstring command;
    // Encoding works on UTF-8 bytes: the control character 0x85 is two bytes there and becomes
    // %C2%85, while 0x7F becomes %7F.
    std::wstring url;
    // Empty adds no option. The value is placed between quotes, so a quote inside would end it
    // early, and a final backslash would escape the closing quote, as in -P "W\"; both are
    // refused.
    std::wstring profile;
    // No value means a refusal, which is distinct from an empty line.
    std::optional<std::wstring> line;
  } rows[] = {
      {"chrome without a profile", k_family_chrome, chrome, L"https://a.test/x", L"",
       L"\"C:\\c\\chrome.exe\" --single-argument https://a.test/x"},
      {"chrome with a profile before its first --", k_family_chrome, chrome, L"https://a.test/x", L"Work",
       L"\"C:\\c\\chrome.exe\"  --profile-directory=\"Work\" --single-argument https://a.test/x"},
      {"chrome: a -- in the URL never takes the profile", k_family_chrome, L"\"C:\\c\\chrome.exe\" %1",
       L"http://a.test/--x", L"Work", L"\"C:\\c\\chrome.exe\" http://a.test/--x"},
      {"chrome: a profile holding %1 stays the profile", k_family_chrome, chrome, L"http://a.test/", L"%1",
       L"\"C:\\c\\chrome.exe\"  --profile-directory=\"%1\" --single-argument http://a.test/"},
      {"firefox with a profile", k_family_firefox, firefox, L"https://a.test/", L"Dev Profile",
       L"\"C:\\f\\firefox.exe\"  -url \"https://a.test/\" -P \"Dev Profile\""},
      {"firefox: -osint in the URL is left alone", k_family_firefox, L"\"C:\\f\\firefox.exe\" \"%1\"",
       L"https://a.test/-osint", L"P", L"\"C:\\f\\firefox.exe\" \"https://a.test/-osint\" -P \"P\""},
      {"another family takes no profile", BrowserFamily(0x800), L"\"C:\\v\\vivaldi.exe\" %1", L"https://a.test/",
       L"Work", L"\"C:\\v\\vivaldi.exe\" https://a.test/"},
      {"legacy edge", k_family_legacy_edge, L"\"C:\\e\\MicrosoftEdge.exe\" %1", L"https://a.test/", L"",
       L"\"C:\\e\\MicrosoftEdge.exe\" microsoft-edge:https://a.test/"},
      {"only the first %1", BrowserFamily(0x800), L"\"C:\\v\\v.exe\" %1 %1", L"http://a.test/", L"",
       L"\"C:\\v\\v.exe\" http://a.test/ %1"},
      {"a command without %1 gets no URL", BrowserFamily(0x800), L"\"C:\\v\\v.exe\" --new", L"http://a.test/", L"",
       L"\"C:\\v\\v.exe\" --new"},
      {"blanks, quotes, backslashes and controls encoded", BrowserFamily(0x800), L"\"C:\\v\\v.exe\" \"%1\"",
       L"HTTPS://a.test/a b\"c\\d\te\x7F\x85", L"",
       L"\"C:\\v\\v.exe\" \"HTTPS://a.test/a%20b%22c%5Cd%09e%7F%C2%85\""},
      {"not a web URL", BrowserFamily(0x800), L"\"C:\\v\\v.exe\" %1", L"file:///C:/x", L"", std::nullopt},
      {"a URL that only names the scheme inside", BrowserFamily(0x800), L"\"C:\\v\\v.exe\" %1", L" http://a.test/", L"",
       std::nullopt},
      {"a profile holding a quote", k_family_chrome, chrome, L"http://a.test/", L"W\" --evil \"", std::nullopt},
      {"a profile ending in a backslash", k_family_firefox, firefox, L"http://a.test/", L"W\\", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(BuildBrowserCommandLine(r.family, r.command, r.url, r.profile), r.line);
  }
}

TEST(BrowserCommandLine, AHostileUrlAddsNoArgument) {
  // The command leaves %1 unquoted, so a single blank surviving in this URL would already split it
  // into a further argument.
  const std::wstring url = L"https://a.test/\" --disable-web-security \"x\\\" \\\\\" y";
  const std::optional<std::wstring> line =
      BuildBrowserCommandLine(k_family_chrome, L"\"C:\\c\\chrome.exe\" --single-argument %1", url, L"Work");
  ASSERT_TRUE(line);
  const std::vector<std::wstring> argv = argv_of(*line);
  // The four are the program, the profile option, --single-argument and the URL.
  ASSERT_EQ(argv.size(), 4u) << std::string(line->begin(), line->end());
  // The quotes around Work are in the line but not in the argument, since splitting removes them.
  EXPECT_EQ(argv[1], L"--profile-directory=Work");
  EXPECT_EQ(argv[3], EncodeUrlForCommandLine(url));
  // Checked apart from the comparison above, which would also hold if the encoder itself let one
  // of these characters through.
  EXPECT_EQ(argv[3].find_first_of(L" \"\\"), std::wstring::npos);
}

// Browsers are processes of their own: each test waits for the stand-in's record of the run.
class BrowserLaunch : public plx::testing::machine_test {
 protected:
  // Unelevated, so these tests take the direct start; the elevated fixtures below replace the
  // whole profile.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_program_standin(k_chrome.executable);
    plx::testing::install_program_standin(k_firefox.executable);
    plx::testing::install_program_standin(k_legacy_edge.executable);
  }
  // Runs the launch and waits for the image's run when one is expected.
  bool launch(DWORD family, const std::string& url, const std::string& profile,
              const std::vector<std::wstring>& commands, const std::wstring& image) {
    // The event is opened and reset before the launch. Resetting it afterwards could wipe out the
    // signal of a quick run, and the wait below would never end.
    HANDLE ran = plx::testing::program_standin_ran_event(image);
    // An earlier run's process may still hold the event it set.
    ResetEvent(ran);
    const bool started = LaunchBrowser(family, url, profile, commands);
    if (started) {
      // The wait has no limit, so `image` must be the program that the winning command starts.
      // EXPECT is used because ASSERT returns without a value, which a function returning bool
      // can't do.
      EXPECT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
    }
    CloseHandle(ran);
    return started;
  }
};

TEST_F(BrowserLaunch, TheFamilysCommandLineReachesTheBrowser) {
  const struct {
    const char* what;
    DWORD family;
    browser_fixture browser;
    // Narrow UTF-8 here, unlike the wide URLs above. Characters such as U+00E9 arrive unencoded.
    std::string url;
    std::string profile;
    std::vector<std::wstring> argv;  // after the executable
  } rows[] = {
      {"chrome with a profile", k_family_chrome, k_chrome, "https://a.test/?q=1&r=2", "Work",
       {L"--profile-directory=Work", L"--single-argument", L"https://a.test/?q=1&r=2"}},
      {"firefox with a profile", k_family_firefox, k_firefox, "http://a.test/", "Dev",
       {L"-url", L"http://a.test/", L"-P", L"Dev"}},
      {"legacy edge", k_family_legacy_edge, k_legacy_edge, "https://a.test/", "", {L"microsoft-edge:https://a.test/"}},
      {"a blank and a quote arrive encoded in one argument", k_family_chrome, k_chrome,
       "https://a.test/a b\"--evil", "", {L"--single-argument", L"https://a.test/a%20b%22--evil"}},
      {"UTF-8 text arrives as its characters", k_family_chrome, k_chrome, "https://a.test/\xC3\xA9\xF0\x9F\x98\x80",
       "", {L"--single-argument", L"https://a.test/\u00E9\U0001F600"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Runs add up over the rows, as three of them start Chrome: the last one begins with two on
    // record and must end with exactly three.
    const std::size_t before = plx::testing::program_standin_runs(r.browser.image()).size();
    ASSERT_TRUE(launch(r.family, r.url, r.profile, {r.browser.command()}, r.browser.image()));
    const std::vector<std::wstring> runs = plx::testing::program_standin_runs(r.browser.image());
    ASSERT_EQ(runs.size(), before + 1);
    std::vector<std::wstring> argv = argv_of(runs.back());
    // Guards front() and begin() + 1 below.
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv.front(), r.browser.executable);
    EXPECT_EQ(std::vector<std::wstring>(argv.begin() + 1, argv.end()), r.argv);
  }
}

TEST_F(BrowserLaunch, TheFirstCommandThatStartsWinsAndNoneStartingAnswersFalse) {
  const std::wstring missing = L"\"C:\\Nowhere\\chrome.exe\" --single-argument %1";
  // The working command is listed twice, so that a launch going on after its first success could
  // show up as a second run.
  ASSERT_TRUE(launch(k_family_chrome, "https://a.test/", "", {missing, k_chrome.command(), k_chrome.command()},
                     k_chrome.image()));
  EXPECT_EQ(plx::testing::program_standin_runs(k_chrome.image()),
            std::vector<std::wstring>{L"\"" + k_chrome.executable + L"\" --single-argument https://a.test/"});
  // Called directly, since no run is expected and there is nothing to wait for. An empty list
  // answers false as well.
  EXPECT_FALSE(LaunchBrowser(k_family_chrome, "https://a.test/", "", {missing}));
  EXPECT_FALSE(LaunchBrowser(k_family_chrome, "https://a.test/", "", {}));
}

TEST_F(BrowserLaunch, ARefusedUrlOrProfileStartsNothing) {
  const struct {
    const char* what;
    std::string url;
    std::string profile;
  } rows[] = {
      {"a file URL", "file:///C:/Windows/System32/calc.exe", ""},
      {"a script URL", "javascript:alert(1)", ""},
      {"a profile with a quote", "https://a.test/", "a\" --evil \"b"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The command is one that works, so the false comes from the URL or the profile.
    EXPECT_FALSE(LaunchBrowser(k_family_chrome, r.url, r.profile, {k_chrome.command()}));
  }
  // Each refusal is made before any start, so no run can come later.
  EXPECT_TRUE(plx::testing::program_standin_runs(k_chrome.image()).empty());
}

// An elevated process: LocalSystem, with the session user or without.
class ElevatedBrowserLaunch : public BrowserLaunch {
 protected:
  // Reads the flag when called, so it has to be set before the machine is set up.
  plx::platform::machine_profile profile() const override { return local_system_profile(nobody_logged_on); }
  bool nobody_logged_on = false;
};

TEST_F(ElevatedBrowserLaunch, TheBrowserRunsWithTheSessionUsersLimitedToken) {
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own));
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(own, TokenElevation, &elevation, sizeof(elevation), &size));
  CloseHandle(own);
  // From an unelevated process the browser would be unelevated anyway, and the last check would
  // prove nothing.
  ASSERT_TRUE(elevation.TokenIsElevated) << "the launching process must be elevated for this test to mean anything";
  ASSERT_TRUE(launch(k_family_chrome, "https://a.test/", "", {k_chrome.command()}, k_chrome.image()));
  EXPECT_EQ(plx::testing::program_standin_runs(k_chrome.image()).size(), 1u);
  // One entry, for one run, which was not elevated.
  EXPECT_EQ(plx::testing::program_standin_elevations(k_chrome.image()), std::vector<bool>{false});
}

class ElevatedBrowserLaunchWithoutUser : public ElevatedBrowserLaunch {
 protected:
  // Set in the constructor because googletest runs SetUp before the test's body, where it would
  // come too late.
  ElevatedBrowserLaunchWithoutUser() { nobody_logged_on = true; }
};

// Without a session user the launch answers false; it doesn't fall back to starting the browser
// with the process's own elevated token.
TEST_F(ElevatedBrowserLaunchWithoutUser, NothingStarts) {
  EXPECT_FALSE(LaunchBrowser(k_family_chrome, "https://a.test/", "", {k_chrome.command()}));
  EXPECT_TRUE(plx::testing::program_standin_runs(k_chrome.image()).empty());
}

}  // namespace
