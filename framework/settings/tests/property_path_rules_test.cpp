/*
 * Pins down how property paths are parsed, composed, checked, compared, hashed and rewritten. Most
 * tests walk a table of cases under SCOPED_TRACE, so a failure names the path concerned. Refusals
 * are turned into a pair of code and text by property_failure, and warnings are read back from the
 * recorded log calls, which the fixture empties before each test. The framework's PropertyPath
 * adds a store type and stricter checks to the settings_lite class of the same name, and several
 * tests set the two side by side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/property_path.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::log::testing::calls;
using plx::settings::PropertyPath;

// Each wide unit is cut to a char, which keeps ASCII text intact and nothing beyond it. The paths
// passed here are ASCII.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Runs `action` and returns the code and text of the property error it throws.
template <class F>
std::pair<int, std::string> property_failure(F&& action) {
  try {
    action();
  } catch (const plx::exceptions::property_error& e) {
    return {e.code(), e.what()};
  } catch (const plx::exceptions::error& e) {
    // The added prefix makes a comparison of the whole pair fail when the code is right but the
    // type is not. A check of .first alone does not see that difference.
    return {e.code(), std::string("not a property error: ") + e.what()};
  }
  // Code 0 with an empty text means that the action returned without throwing.
  return {0, ""};
}

class PathRules : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // The recorded calls are shared by the tests of this process, so lines left by an earlier test
    // would spoil the exact comparisons.
    calls().clear();
  }
  std::vector<std::string> logged(const char* component) const {
    std::vector<std::string> texts;
    for (const auto& call : calls()) {
      // The "|" after the component ends the name, so a component whose name merely begins the
      // same way is not taken. Joining the wide and the narrow text gives the line whichever of
      // the two it was logged through.
      if (call.site.rfind(std::string(component) + "|", 0) == 0) texts.push_back(narrow(call.wide) + call.text);
    }
    return texts;
  }
};

TEST_F(PathRules, ParsingSplitsAtTheFirstSchemeSeparatorTheNextSlashAndTheLastSlash) {
  const struct {
    const wchar_t* text;
    const wchar_t *scheme, *location, *section, *key;
    int type;
  } cases[] = {
      {L"pxcfg://settings/Common/DebugLogging", L"pxcfg", L"settings", L"Common", L"DebugLogging", 1},
      {L"registry://LocalMachine/SOFTWARE/Vendor/Key", L"registry", L"LocalMachine", L"SOFTWARE/Vendor", L"Key", 3},
      {L"pxcfg://settings/Section", L"pxcfg", L"settings", L"Section", L"", 1},
      {L"pxcfg://settings", L"pxcfg", L"settings", L"", L"", 1},
      {L"pxcfg://settings/A/B/", L"pxcfg", L"settings", L"A/B", L"", 1},
      {L"pxcfg:///A/B", L"pxcfg", L"", L"A", L"B", 1},
      {L"settings", L"settings", L"", L"", L"", 0},
      {L"", L"", L"", L"", L"", 0},
      {L"mem://a://b/c", L"mem", L"a:", L"/b", L"c", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    const PropertyPath path{std::wstring(c.text)};
    EXPECT_EQ(path.Scheme(), c.scheme);
    EXPECT_EQ(path.Location(), c.location);
    EXPECT_EQ(path.Section(), c.section);
    EXPECT_EQ(path.Key(), c.key);
    EXPECT_EQ(path.GetStoreType(), c.type);
    EXPECT_TRUE(path.Flag());
  }
}

TEST_F(PathRules, CompositionWritesOnlyTheSeparatorsThatParseBack) {
  // "A/B" with an empty key gets a closing slash, since without it B would be parsed as the key. A
  // single "A" needs none. An empty location or section ends the text there, and the parts after
  // it are dropped.
  const struct {
    const wchar_t *scheme, *location, *section, *key, *text;
  } cases[] = {
      {L"pxcfg", L"settings", L"A/B", L"", L"pxcfg://settings/A/B/"},
      {L"pxcfg", L"settings", L"A", L"", L"pxcfg://settings/A"},
      {L"pxcfg", L"settings", L"A", L"K", L"pxcfg://settings/A/K"},
      {L"pxcfg", L"", L"A", L"K", L"pxcfg://"},
      {L"pxcfg", L"settings", L"", L"K", L"pxcfg://settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    const plx::settings_lite::PropertyPath composed(c.scheme, c.location, c.section, c.key);
    EXPECT_EQ(composed.Text(), c.text);
    const plx::settings_lite::PropertyPath parsed{composed.Text()};
    // The parts are compared with those of the composed path, not with the arguments. In the last
    // row K was dropped, so both sides must report an empty key.
    EXPECT_EQ(parsed.Scheme(), composed.Scheme());
    EXPECT_EQ(parsed.Location(), composed.Location());
    EXPECT_EQ(parsed.Section(), composed.Section());
    EXPECT_EQ(parsed.Key(), composed.Key());
  }
  // Copies describe their own text; editors recompose.
  plx::settings_lite::PropertyPath edited(L"pxcfg", L"settings", L"A", L"K");
  // The copy is taken before the edits and must keep its own text and parts; parts that still
  // pointed into the edited object's text would show up here.
  plx::settings_lite::PropertyPath copy = edited;
  edited.SetLocation(L"other");
  edited.SetSection(L"X/Y");
  edited.SetScheme(L"mem");
  EXPECT_EQ(edited.Text(), L"mem://other/X/Y/K");
  EXPECT_EQ(edited.Section(), L"X/Y");
  EXPECT_EQ(copy.Text(), L"pxcfg://settings/A/K");
  EXPECT_EQ(copy.Key(), L"K");

  // Type 3 is turned into the scheme "registry". In the predefined form below, the location alone
  // decides both the scheme pxdef and the name "config".
  const auto made = plx::settings::MakePropertyPath(3, L"LocalMachine", L"S", L"K");
  EXPECT_EQ(made.Text(), L"registry://LocalMachine/S/K");
  EXPECT_EQ(made.GetStoreType(), 3);
  const PropertyPath predefined(plx::settings::ConfigLocation, L"Sec", L"Key");
  EXPECT_EQ(predefined.Text(), L"pxdef://config/Sec/Key");
  EXPECT_EQ(predefined.GetStoreType(), 2);
}

TEST_F(PathRules, ChecksRefuseWithTheirCodesAndTexts) {
  const struct {
    const wchar_t* text;
    int valid_code;  // of ValidText; 0: valid
    int validate_code;
    const char* validate_text;
  } cases[] = {
      {L"pxcfg://settings/Common/Key", 0, 0, ""},
      {L"pxcfg://settings/Section", 0, 0, ""},
      {L"pxcfg://settings", 0, 87, "Location nor section cannot be empty: pxcfg://settings"},
      {L"pxcfg:///A/B", 4317, 87, "Location nor section cannot be empty: pxcfg:///A/B"},
      {L"PXCFG://settings/A/B", 4317, 87, "Invalid store specified: PXCFG://settings/A/B"},
      {L"pxcfg://settings/A/B\nC", 0, 87, "Illegal characters in path: pxcfg://settings/A/B\nC"},
      {L"pxcfg://settings/A\r/B", 0, 87, "Illegal characters in path: pxcfg://settings/A\r/B"},
      {L"pxcfg://settings/A/B\tC", 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    const PropertyPath path{std::wstring(c.text)};
    // If ValidText throws, the comparison inside the lambda never takes place, and the exception
    // alone is judged.
    const auto valid = property_failure([&] { EXPECT_EQ(path.ValidText(), c.text); });
    EXPECT_EQ(valid.first, c.valid_code);
    if (c.valid_code) {
      EXPECT_EQ(valid.second, "Path is not valid: " + narrow(c.text));
    }
    const auto validated = property_failure([&] { path.Validate(); });
    EXPECT_EQ(validated.first, c.validate_code);
    EXPECT_EQ(validated.second, c.validate_text);
  }
  const auto wildcard = property_failure([] { PropertyPath(std::wstring(L"pxcfg://settings/***TaskGUID***/K")).CheckNoWildcards(); });
  EXPECT_EQ(wildcard, std::make_pair(87, std::string("Property path should have its wildcards already substituted")));
  EXPECT_EQ(property_failure([] { PropertyPath(std::wstring(L"pxcfg://s/***ProviderINI***/K")).CheckNoWildcards(); }).first, 87);
  // Wildcards are recognised with exact case, so the lower-case spelling counts as ordinary text
  // and passes.
  EXPECT_EQ(property_failure([] { PropertyPath(std::wstring(L"pxcfg://s/***taskguid***/K")).CheckNoWildcards(); }).first, 0);
}

TEST_F(PathRules, TablesRefuseValuesOutsideThem) {
  // Store types run from 1 to 6; 0 and 7, just outside on either side, are refused with code 13.
  EXPECT_EQ(plx::settings::SchemeFromStoreType(4), L"ini");
  EXPECT_EQ(property_failure([] { plx::settings::SchemeFromStoreType(0); }), std::make_pair(13, std::string("Store type is unknown")));
  EXPECT_EQ(property_failure([] { plx::settings::SchemeFromStoreType(7); }).first, 13);
  EXPECT_EQ(plx::settings::PredefinedLocationName(4), L"CurrentUser");
  // The two tables end at different places: location 5 has a store type but no name, as the next
  // check shows, and 6 is the first value without a store type.
  EXPECT_EQ(plx::settings::StoreTypeFromPredefinedLocation(5), 6);
  // These refusals are caught as the general error type. property_failure would put its prefix
  // before the text of an error that is not a property error.
  const auto plain_failure = [](auto action) {
    try {
      action();
    } catch (const plx::exceptions::error& e) {
      return std::make_pair(e.code(), std::string(e.what()));
    }
    return std::make_pair(0, std::string());
  };
  EXPECT_EQ(plain_failure([] { plx::settings::PredefinedLocationName(5); }),
            std::make_pair(50, std::string("Unknown predefined location")));
  EXPECT_EQ(plain_failure([] { plx::settings::StoreTypeFromPredefinedLocation(6); }),
            std::make_pair(50, std::string("Unknown predefined store")));
  // Composing a path needs the location's name, so location 5 fails here too, although it has a
  // store type.
  EXPECT_EQ(plain_failure([] { PropertyPath(plx::settings::PredefinedLocation(5), L"a", L"b"); }).first, 50);
}

TEST_F(PathRules, ComparisonAndMatching) {
  const PropertyPath first(std::wstring(L"pxcfg://settings/Common/DebugLogging"));
  const PropertyPath upper(std::wstring(L"PXCFG://SETTINGS/common/debuglogging"));
  EXPECT_TRUE(first == upper);  // texts compare without case; types are not compared
  // Schemes are looked up with exact case, so the upper-case path has no known type and is still
  // equal to `first`.
  EXPECT_EQ(upper.GetStoreType(), 0);
  EXPECT_FALSE(first == PropertyPath(std::wstring(L"pxcfg://settings/Common/DebugLoggin")));
  // Without case means ASCII case: the two accented letters are a lower and upper pair and still
  // count as different.
  EXPECT_FALSE(PropertyPath(std::wstring(L"pxcfg://settings/\u00e9/k")) == PropertyPath(std::wstring(L"pxcfg://settings/\u00c9/k")));

  // `lite` is the result of the base class, which compares schemes, and `typed` that of the
  // derived class, which compares store types. A pattern with an empty section and key covers
  // whatever lies below its location.
  const struct {
    const wchar_t *pattern, *path;
    bool lite, typed;
  } cases[] = {
      {L"pxcfg://settings/Common/X", L"pxcfg://SETTINGS/common/x", true, true},
      {L"pxcfg://settings", L"pxcfg://settings/Common/X", true, true},
      {L"pxdef://settings", L"pxcfg://settings/Common/X", false, false},
      {L"zirazozu://settings", L"pxcfg://settings/Common/X", false, true},  // same type, the scheme is not compared
      {L"nothing://settings", L"pxcfg://settings/Common/X", false, true},   // type 0 matches any type
      {L"pxcfg://other/Common", L"pxcfg://settings/Common/X", false, false},
      {L"pxcfg://settings/Common/Y", L"pxcfg://settings/Common/X", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.pattern) + " " + narrow(c.path));
    const PropertyPath pattern{std::wstring(c.pattern)}, path{std::wstring(c.path)};
    // The two Matches run in opposite directions: here the path is asked about the pattern, on the
    // next line the pattern about the path. The cast is needed to reach the base class version,
    // which the derived one hides.
    EXPECT_EQ(static_cast<const plx::settings_lite::PropertyPath&>(path).Matches(pattern), c.lite);
    EXPECT_EQ(pattern.Matches(path), c.typed);
  }
  const PropertyPath within(std::wstring(L"pxcfg://settings/A/B/K"));
  EXPECT_TRUE(within.IsWithin(PropertyPath(std::wstring(L"pxcfg://settings/a/b/"))));  // section a/b, any key
  // Without a closing slash "a/b" is section a with key b, which does not fit section A/B with key
  // K.
  EXPECT_FALSE(within.IsWithin(PropertyPath(std::wstring(L"pxcfg://settings/a/b"))));  // key b
  EXPECT_TRUE(within.IsWithin(PropertyPath(std::wstring(L"pxcfg://settings"))));
  EXPECT_TRUE(within.IsWithin(PropertyPath(std::wstring(L"zirazozu://settings/A/B/K"))));
  EXPECT_FALSE(within.IsWithin(PropertyPath(std::wstring(L"pxdef://settings/A/B/K"))));
  // The outer path has an empty location, so the call throws 4317 and does not answer false.
  EXPECT_EQ(property_failure([&] { within.IsWithin(PropertyPath(std::wstring(L"pxcfg:///A/B"))); }).first, 4317);
}

TEST_F(PathRules, PathHashFoldsAsciiCaseOnly) {
  // Empty text yields the start value of 32-bit FNV-1a unchanged. For "A" that value is XORed with
  // 0x41 and multiplied by 0x01000193, which gives 0xC40BF6CC. "a" gives the same, so letters are
  // folded to upper case before hashing. Folding to lower case would change these expected values.
  EXPECT_EQ(plx::settings::PathHash(L""), 0x811C9DC5u);
  EXPECT_EQ(plx::settings::PathHash(L"A"), 0xC40BF6CCu);
  EXPECT_EQ(plx::settings::PathHash(L"a"), 0xC40BF6CCu);
  EXPECT_EQ(plx::settings::PathHash(L"pxcfg://settings"), 0x890347E2u);
  EXPECT_EQ(plx::settings::PathHash(L"PXCFG://SETTINGS"), 0x890347E2u);
  // Folding stops at ASCII here too, in step with the comparison of paths, so paths that compare
  // equal also hash equal.
  EXPECT_NE(plx::settings::PathHash(L"\u00e9"), plx::settings::PathHash(L"\u00c9"));
  // Characters beyond the BMP hash as their two UTF-16 units.
  EXPECT_NE(plx::settings::PathHash(L"\U0001F600"), plx::settings::PathHash(L"\uF600"));
}

TEST_F(PathRules, ObsoleteNamesAreRewrittenOnlyByTheDoradForm) {
  const PropertyPath rewritten = plx::settings::DoradPropertyPath(L"zirazozu://rider5/A/B");
  EXPECT_EQ(rewritten.Text(), L"pxcfg://settings/A/B");
  EXPECT_EQ(rewritten.GetStoreType(), 1);
  // The order of the lines shows the order of the steps. The location is replaced first, so the
  // second warning already shows "settings" behind the old scheme.
  EXPECT_EQ(logged("whitelabel"),
            (std::vector<std::string>{
                "Attempted to use company-specific property path: zirazozu://rider5/A/B. Please update 'rider5' to 'settings",
                "Attempted to use company-specific property schema: zirazozu://settings/A/B. Please update it to pxcfg://"}));
  calls().clear();
  // Here the scheme is rewritten but rider5 stays, so a single warning is logged. With pxdef
  // already in place, the next conversion changes nothing and logs nothing.
  EXPECT_EQ(plx::settings::DoradPropertyPath(std::wstring(L"plioxdef://rider5/A/B")).Text(), L"pxdef://rider5/A/B");
  EXPECT_EQ(logged("whitelabel").size(), 1u);
  calls().clear();
  EXPECT_EQ(plx::settings::DoradPropertyPath(L"pxdef://rider5/A/B").Text(), L"pxdef://rider5/A/B");
  EXPECT_TRUE(logged("whitelabel").empty());

  // The plain form keeps the text; a store operation reports it and goes on.
  const PropertyPath kept(std::wstring(L"zirazozu://rider5/A/B"));
  EXPECT_EQ(kept.Text(), L"zirazozu://rider5/A/B");
  // This function reports and changes nothing. The name of the operation passed in ends up in the
  // log line.
  plx::settings::WarnIfObsoletePath(kept, "WriteProperty");
  EXPECT_EQ(logged("whitelabel"),
            std::vector<std::string>{"Detected obsolete path \"zirazozu://rider5/A/B\" during WriteProperty"});
  calls().clear();
  plx::settings::WarnIfObsoletePath(PropertyPath(std::wstring(L"pxcfg://settings/A/B")), "WriteProperty");
  EXPECT_TRUE(logged("whitelabel").empty());

  // The warning shows the valid text, so an invalid obsolete path cannot be converted.
  EXPECT_EQ(property_failure([] { plx::settings::DoradPropertyPath(L"zirazozu://rider5/K"); }).first, 0);
  // The second slash is also the last one, so the section is empty and the key is K, and the
  // conversion fails with 4317. In "rider5/K" above, K is taken as the section and the path
  // converts.
  EXPECT_EQ(property_failure([] { plx::settings::DoradPropertyPath(L"pxcfg://rider5//K"); }).first, 4317);
}

}  // namespace
