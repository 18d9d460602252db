#include "script/command_line/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace plx::mervik {
namespace {

using Options = std::vector<std::pair<std::wstring, std::wstring>>;
using Arguments = std::vector<std::wstring>;

struct ParseCase {
  const wchar_t* text;
  bool program_first;
  const wchar_t* program;  // null: none
  Options options;
  Arguments arguments;
};

const ParseCase kParseCases[] = {
    {L"", true, nullptr, {}, {}},
    {L" \t\r\n ", true, nullptr, {}, {}},
    // A name given twice keeps its first place and spelling and takes the last value.
    {L"setup.exe /A:1 /a:2 x", true, L"setup.exe", {{L"A", L"2"}}, {L"x"}},
    {L"p \"/b:two words\" --c=3 -d", true, L"p", {{L"b", L"two words"}, {L"c", L"3"}}, {L"-d"}},
    // Quoting only the value gives the same token as quoting the whole option.
    {L"p /b:\"two words\"", true, L"p", {{L"b", L"two words"}}, {}},
    {L"p /e:\"a\"\"b\"", true, L"p", {{L"e", L"a\"b"}}, {}},
    // Two adjacent quotes are a literal quote, never an empty value.
    {L"p /f:\"\"", true, L"p", {{L"f", L"\""}}, {}},
    // A value is never taken from the next token.
    {L"p /h x", true, L"p", {{L"h", L""}}, {L"x"}},
    // The first of '=' and ':' separates; the rest belongs to the value.
    {L"p /a=b:c /d:e=f", true, L"p", {{L"a", L"b:c"}, {L"d", L"e=f"}}, {}},
    {L"p / --", true, L"p", {{L"", L""}}, {}},
    // A bare "--" ends the options: only the first one, which is no argument itself.
    {L"p /a -- /b --c -- x", true, L"p", {{L"a", L""}}, {L"/b", L"--c", L"--", L"x"}},
    {L"/x:1 y", false, nullptr, {{L"x", L"1"}}, {L"y"}},
    {L"/x:1 y", true, L"/x:1", {}, {L"y"}},
    {L"\"C:\\Program Files\\s.exe\" \"unterminated text",
     true,
     L"C:\\Program Files\\s.exe",
     {},
     {L"unterminated text"}},
    {L"p a\"b c\"d e", true, L"p", {}, {L"ab cd", L"e"}},
    // A name holding a blank or a double quote can only come from quoting: the token is an argument.
    {L"p \"/a /instop:uninstall\"", true, L"p", {}, {L"/a /instop:uninstall"}},
    {L"p \"/a\tb\" \"--c d=e\" /f\"\"g:h", true, L"p", {}, {L"/a\tb", L"--c d=e", L"/f\"g:h"}},
    // A blank in the value only keeps the option.
    {L"p \"/v:x y\" \"/w=a \"\"b\"\"\"", true, L"p", {{L"v", L"x y"}, {L"w", L"a \"b\""}}, {}},
};

TEST(CommandLine, ParseSplitsIntoProgramOptionsAndArguments) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    CommandLine line;
    line.Parse(c.text, c.program_first);
    if (c.program) {
      ASSERT_TRUE(line.program_path().has_value());
      EXPECT_EQ(*line.program_path(), c.program);
    } else {
      EXPECT_FALSE(line.program_path().has_value());
    }
    EXPECT_EQ(line.options(), c.options);
    EXPECT_EQ(line.arguments(), c.arguments);
  }
}

TEST(CommandLine, OptionsAreFoundWithoutRegardToAsciiCase) {
  CommandLine line(L"p /Prod:x /\u00c4:y");
  EXPECT_TRUE(line.HasOption(L"prod"));
  EXPECT_TRUE(line.HasOption(L"PROD"));
  EXPECT_FALSE(line.HasOption(L"pro"));
  // Only ASCII letters fold.
  EXPECT_TRUE(line.HasOption(L"\u00c4"));
  EXPECT_FALSE(line.HasOption(L"\u00e4"));
  ASSERT_NE(line.FindOption(L"PROD", 4), nullptr);
  EXPECT_EQ(*line.FindOption(L"PROD", 4), L"x");
}

TEST(CommandLine, AddReplacesInPlaceAndGetOrAddAppendsAnEmptyValue) {
  CommandLine line(L"p /Mode:1 /other");
  line.Add(L"MODE", L"2") += L"3";
  EXPECT_EQ(line.options(), (Options{{L"Mode", L"23"}, {L"other", L""}}));
  std::wstring& added = line.GetOrAdd(L"sfxstorage");
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(line.HasOption(L"sfxstorage"));
  EXPECT_EQ(line.ToString(false), L"/Mode:23 /other /sfxstorage");
  line.GetOrAddString(L"SFXSTORAGE") = L"C:\\s";
  EXPECT_EQ(line.ToString(false), L"/Mode:23 /other /sfxstorage:C:\\s");
}

TEST(CommandLine, RemoveDropsOnlyTheNamedOptionInAnyCase) {
  CommandLine line(L"p /Silent /silentx:1 /a:2 x");
  EXPECT_TRUE(line.Remove(L"SILENT"));
  EXPECT_FALSE(line.Remove(L"silent"));
  EXPECT_FALSE(line.Remove(L"x"));
  EXPECT_EQ(line.options(), (Options{{L"silentx", L"1"}, {L"a", L"2"}}));
  EXPECT_EQ(line.arguments(), std::vector<std::wstring>{L"x"});
}

TEST(CommandLine, ToStringQuotesWhatNeedsItAndPutsOptionsFirst) {
  CommandLine line(L"\"C:\\Program Files\\s.exe\" plain \"two words\" --e=\"a\"\"b\" /v:\"x y\"");
  EXPECT_EQ(line.ToString(true), L"\"C:\\Program Files\\s.exe\" /e:a\"\"b /v:\"x y\" plain \"two words\"");
  EXPECT_EQ(line.ToString(false), L"/e:a\"\"b /v:\"x y\" plain \"two words\"");
  line.SetProgramPath(L"");
  EXPECT_FALSE(line.program_path().has_value());
  EXPECT_EQ(line.ToString(true), L"/e:a\"\"b /v:\"x y\" plain \"two words\"");
  line.SetProgramPath(L"new.exe");
  EXPECT_EQ(line.ToString(true), L"new.exe /e:a\"\"b /v:\"x y\" plain \"two words\"");
}

TEST(CommandLine, ToStringParsesBackToTheSameLine) {
  CommandLine line;
  line.SetProgramPath(L"C:\\a \"b\"\\s.exe");
  line.Add(L"q", L"say \"hi\"\tthere");
  line.Add(L"w", L"\"");
  line.Add(L"empty", L"");
  line.GetOrAdd(L"z") = L"a=b:c";
  const CommandLine parsed(line.ToString(true));
  EXPECT_EQ(parsed.program_path(), line.program_path());
  EXPECT_EQ(parsed.options(), line.options());
  EXPECT_EQ(parsed.arguments(), line.arguments());
}

TEST(CommandLine, EveryParsedLineWritesBackToTextThatParsesTheSame) {
  const wchar_t* const texts[] = {
      L"p \"/a /instop:uninstall\"",
      L"p \"/a\tb\" \"--c d\" /f\"\"g /e:a\"\"b \"/v:x y\"",
      L"\"/x y\" / -- --=v /:w \"-- q\" \"/a\"\"\" \"b\"",
      L"p \"\"\"/a b\"",
  };
  for (const wchar_t* text : texts) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(text)));
    const CommandLine line(text);
    const CommandLine again(line.ToString(true));
    EXPECT_EQ(again.program_path(), line.program_path());
    EXPECT_EQ(again.options(), line.options());
    EXPECT_EQ(again.arguments(), line.arguments());
  }
}

TEST(CommandLine, AddedArgumentsThatReadAsOptionsParseBackAsArguments) {
  CommandLine line(L"p /instop:repair");
  line.AddArgument(L"/notanoption");
  line.AddArgument(L"plain");
  line.AddArgument(L"--");
  line.AddArgument(L"--x=1");
  EXPECT_EQ(line.ToString(false), L"/instop:repair -- /notanoption plain -- --x=1");
  const CommandLine parsed(line.ToString(true));
  EXPECT_EQ(parsed.options(), line.options());
  EXPECT_EQ(parsed.arguments(), line.arguments());
  // No marker where nothing needs it.
  CommandLine plain(L"p /a x");
  EXPECT_EQ(plain.ToString(false), L"/a x");
}

TEST(CommandLine, ToStringLeavesOutAddedNamesThatCannotBeWritten) {
  CommandLine line;
  line.Add(L"a /instop", L"uninstall");
  line.Add(L"q\"", L"");
  line.Add(L"n:m", L"v");
  line.Add(L"k=", L"");
  line.Add(L"ok", L"1");
  EXPECT_EQ(line.ToString(false), L"/ok:1");
}

TEST(CommandLine, QuoteArgumentDoublesQuotesAndWrapsOnlyTextWithBlanks) {
  EXPECT_EQ(QuoteArgument(L""), L"");
  EXPECT_EQ(QuoteArgument(L"a\"b"), L"a\"\"b");
  EXPECT_EQ(QuoteArgument(L"a b"), L"\"a b\"");
  EXPECT_EQ(QuoteArgument(L"a\nb"), L"\"a\nb\"");
  EXPECT_EQ(QuoteArgument(L"a\tb"), L"\"a\tb\"");
  EXPECT_EQ(QuoteArgument(L"a\rb"), L"\"a\rb\"");
  EXPECT_EQ(QuoteArgument(L"\" x"), L"\"\"\" x\"");
}

TEST(CommandLine, GetValueAnswersThroughTheOptionsAndAnEmptyTextWhenAbsent) {
  const CommandLine line(L"p.exe /Edition:3 /silent /Path:\"C:\\a b\"");
  EXPECT_EQ(line.GetValue(L"edition"), L"3");
  EXPECT_EQ(line.GetValue(L"PATH"), L"C:\\a b");
  EXPECT_EQ(line.GetValue(L"silent"), L"");
  const std::wstring& missing = line.GetValue(L"missing");
  EXPECT_EQ(missing, L"");
  EXPECT_EQ(&missing, &CommandLine().GetValue(L"other")) << "one shared empty text";
  EXPECT_EQ(line.GetValue(L"edit"), L"") << "no prefix match";
}

TEST(CommandLine, ClearEmptiesEverything) {
  CommandLine line(L"p /a b");
  line.Clear();
  EXPECT_FALSE(line.program_path().has_value());
  EXPECT_TRUE(line.options().empty());
  EXPECT_TRUE(line.arguments().empty());
  EXPECT_EQ(line.ToString(true), L"");
}

}  // namespace
}  // namespace plx::mervik
