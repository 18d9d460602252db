#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/strings/conversions.h"
#include "ui/commands/pxhtm_command.h"

namespace {

using Parts = std::vector<std::wstring>;
using Parameters = std::map<std::wstring, std::wstring>;

std::string Trace(const std::wstring& text) { return plx::strings::to_narrow_utf8(text); }

struct ParseCase {
  std::wstring text;
  std::wstring rewritten;  // the text field after parsing
  Parts parts;
  Parameters parameters;
  bool compound;
};

void ExpectParsed(const ParseCase& c) {
  SCOPED_TRACE(Trace(c.text));
  const PxHtm_Command command(c.text.c_str(), nullptr, nullptr);
  EXPECT_EQ(command.text, c.rewritten);
  EXPECT_EQ(command.parts, c.parts);
  EXPECT_EQ(command.parameters, c.parameters);
  EXPECT_EQ(command.compound, c.compound);
  EXPECT_EQ(command.sequence_id, -1);
  EXPECT_TRUE(command.extra.empty());
}

TEST(CommandParsing, TargetsAndFrameRewriting) {
  const ParseCase cases[] = {
      {L"install_from_url:x", L"install_from_url:x", {L"app", L"install_from_url", L"x"}, {}, false},
      {L"load_page:page_status", L"load_page:page_status", {L"frame", L"load_page", L"page_status"}, {}, false},
      {L"this_window:redraw", L"this_window:redraw", {L"this_window", L"redraw"}, {}, false},
      {L"frame:load_page:x", L"app:load_page:x", {L"app", L"load_page", L"x"}, {}, false},
      {L"frame:a:frame:b", L"app:a:app:b", {L"app", L"a", L"app", L"b"}, {}, false},
      // Only a leading "frame:" rewrites; "frame" itself is a target.
      {L"x:frame:y", L"x:frame:y", {L"app", L"x", L"frame", L"y"}, {}, false},
      {L"frame", L"frame", {L"frame"}, {}, false},
      {L"behavior:B:go", L"behavior:B:go", {L"behavior", L"B", L"go"}, {}, false},
      {L"shell_exec:x", L"shell_exec:x", {L"shell_exec", L"x"}, {}, false},
      {L"child_window:T:m", L"child_window:T:m", {L"child_window", L"T", L"m"}, {}, false},
      {L"click_button:#ok", L"click_button:#ok", {L"click_button", L"#ok"}, {}, false},
      {L"vps:x", L"vps:x", {L"vps", L"x"}, {}, false},
      {L"app:x", L"app:x", {L"app", L"x"}, {}, false},
      // Targets are matched exactly.
      {L"App:x", L"App:x", {L"app", L"App", L"x"}, {}, false},
      {L"load_pagex:y", L"load_pagex:y", {L"app", L"load_pagex", L"y"}, {}, false},
      // Empty parts from doubled, leading and trailing colons are dropped.
      {L"::a::b:", L"::a::b:", {L"app", L"a", L"b"}, {}, false},
      {L":::", L":::", {}, {}, false},
      {L"", L"", {}, {}, false},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(CommandParsing, LegacyRewritesMatchTheWholeText) {
  const ParseCase cases[] = {
      {L"load_page:page_home", L"load_page:page_status", {L"frame", L"load_page", L"page_status"}, {}, false},
      {L"{load_page:page_home}", L"load_page:page_status", {L"frame", L"load_page", L"page_status"}, {}, false},
      {L"load_page:page_home}", L"load_page:page_status", {L"frame", L"load_page", L"page_status"}, {}, false},
      {L"xload_page:page_home", L"xload_page:page_home", {L"app", L"xload_page", L"page_home"}, {}, false},
      {L"load_page:page_homes", L"load_page:page_homes", {L"frame", L"load_page", L"page_homes"}, {}, false},
      // A sequence that ends with the old update pair is the one update command, not a sequence.
      {L"{app:a}{load_page:page_update}{click_button:#update_program}", L"update_program",
       {L"app", L"update_program"}, {}, false},
      {L"{load_page:page_update}{click_button:#update_program}", L"update_program", {L"app", L"update_program"}, {},
       false},
      {L"{load_page:page_update}{click_button:#update_program}{x}",
       L"{load_page:page_update}{click_button:#update_program}{x}", {}, {}, true},
      {L"app:shred_start:C", L"load_page:page_shredder", {L"frame", L"load_page", L"page_shredder"}, {}, false},
      {L"shred_start:", L"shred_start:", {L"app", L"shred_start"}, {}, false},
      // The ECMAScript dot: no line feed, carriage return or line and paragraph separators, anything else.
      {L"shred_start:a\nb", L"shred_start:a\nb", {L"app", L"shred_start", L"a\nb"}, {}, false},
      {L"shred_start:a\rb", L"shred_start:a\rb", {L"app", L"shred_start", L"a\rb"}, {}, false},
      {L"shred_start:\u2028", L"shred_start:\u2028", {L"app", L"shred_start", L"\u2028"}, {}, false},
      {L"shred_start:\u2029", L"shred_start:\u2029", {L"app", L"shred_start", L"\u2029"}, {}, false},
      {L"shred_start:\f", L"load_page:page_shredder", {L"frame", L"load_page", L"page_shredder"}, {}, false},
      {L"shred_start:\u0085", L"load_page:page_shredder", {L"frame", L"load_page", L"page_shredder"}, {}, false},
      {L"shred_start:\U00012028", L"load_page:page_shredder", {L"frame", L"load_page", L"page_shredder"}, {}, false},
      {L"behavior:Behav_PasswordChanger:switch_to_account_login",
       L"behavior:Behav_TethraSetup:switch_to_account_login",
       {L"behavior", L"Behav_TethraSetup", L"switch_to_account_login"}, {}, false},
      {L"show_chromium_dialog(element=268)", L"tethra_setup", {L"app", L"tethra_setup"}, {}, false},
      {L"show_chromium_dialog(element=26)", L"show_chromium_dialog", {L"app", L"show_chromium_dialog"},
       {{L"element", L"26"}}, false},
      // The rewrite follows the frame rewriting: "frame:shred_start:x" is "app:shred_start:x" first.
      {L"frame:shred_start:x", L"load_page:page_shredder", {L"frame", L"load_page", L"page_shredder"}, {}, false},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(CommandParsing, SequencesKeepNoLineFeedsOrTabs) {
  const ParseCase cases[] = {
      {L"{app:offer:NextStep}", L"{app:offer:NextStep}", {}, {}, true},
      {L"{app:a}\n\t{app:b\t}\r\n", L"{app:a}\n\t{app:b\t}\r\n", {L"app", L"{app", L"a}\n\t{app", L"b\t}\r\n"}, {},
       false},
      {L"{app:a}\n\t{app:b\t}\r\n}", L"{app:a}{app:b}\r}", {}, {}, true},
      {L"{x}", L"{x}", {}, {}, true},
      // Two characters are no sequence.
      {L"{}", L"{}", {L"app", L"{}"}, {}, false},
      // A sequence's parameters stay in its text.
      {L"{app:a(x=1)}", L"{app:a(x=1)}", {}, {}, true},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(CommandParsing, ParametersAndBackquotes) {
  const ParseCase cases[] = {
      {L"app:f(a=1,b,c=d=e)", L"app:f", {L"app", L"f"}, {{L"a", L"1"}, {L"b", L""}, {L"c", L"d=e"}}, false},
      // Items are not trimmed; empty items are dropped; a later key overwrites.
      {L"f(a=1, b,,a=2)", L"f", {L"app", L"f"}, {{L"a", L"2"}, {L" b", L""}}, false},
      // An item made only of "=" gives no key; empty pieces around "=" are dropped.
      {L"f(==,=,k==v=)", L"f", {L"app", L"f"}, {{L"k", L"v"}}, false},
      {L"f(=v)", L"f", {L"app", L"f"}, {{L"v", L""}}, false},
      {L"f()", L"f", {L"app", L"f"}, {}, false},
      // A quoted item may hold "," and a quoted piece "=".
      {L"f(`a,b`=c,k=`x=y`)", L"f", {L"app", L"f"}, {{L"a,b", L"c"}, {L"k", L"x=y"}}, false},
      // The list starts at the first "(" and ends at the final ")".
      {L"app:a(b):c(d)", L"app:a", {L"app", L"a"}, {{L"b):c(d", L""}}, false},
      {L"app:f(x", L"app:f(x", {L"app", L"f(x"}, {}, false},
      {L"app:f)", L"app:f)", {L"app", L"f)"}, {}, false},
      {L"(a=1)", L"", {}, {{L"a", L"1"}}, false},
      // Backquoted parts may hold ":" and "="; what follows the closing quote stays in the part.
      {L"app:open:`http://h:8/x?a=b`", L"app:open:`http://h:8/x?a=b`", {L"app", L"open", L"http://h:8/x?a=b"}, {},
       false},
      {L"app:`x:y`z:w", L"app:`x:y`z:w", {L"app", L"x:yz", L"w"}, {}, false},
      {L"app:`x:y", L"app:`x:y", {L"app", L"x:y"}, {}, false},
      {L"app:``:a", L"app:``:a", {L"app", L"a"}, {}, false},
      {L"`load_page`:x", L"`load_page`:x", {L"frame", L"load_page", L"x"}, {}, false},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(CommandParsing, NameIsTheSecondPart) {
  const PxHtm_Command named(L"app:go:x", nullptr, nullptr);
  EXPECT_EQ(named.GetName(), L"go");
  ASSERT_NE(named.GetNamePart(), nullptr);
  EXPECT_EQ(*named.GetNamePart(), L"go");

  const PxHtm_Command alone(L"frame", nullptr, nullptr);
  EXPECT_EQ(alone.GetName(), L"");
  EXPECT_EQ(alone.GetNamePart(), nullptr);

  PxHtm_Command empty(nullptr, nullptr, nullptr);
  EXPECT_TRUE(empty.parts.empty());
  EXPECT_EQ(empty.text, L"");
  EXPECT_EQ(empty.window, nullptr);
  EXPECT_FALSE(empty.Execute(nullptr));
}

// A page writes the text: a mebibyte of it, in the shapes that cost the matchers and splitters most, parses
// without exhausting the stack.
TEST(CommandParsing, MebibyteTextsParse) {
  const std::size_t mib = std::size_t{1} << 20;
  const std::wstring filler(mib, L'x');
  {
    const PxHtm_Command command((L"shred_start:" + filler).c_str(), nullptr, nullptr);
    EXPECT_EQ(command.text, L"load_page:page_shredder");
  }
  {
    const PxHtm_Command command((filler + L"shred_start:y").c_str(), nullptr, nullptr);
    EXPECT_EQ(command.text, L"load_page:page_shredder");
  }
  {
    const std::wstring text = filler + L"{load_page:page_update}{click_button:#update_program}";
    const PxHtm_Command command(text.c_str(), nullptr, nullptr);
    EXPECT_EQ(command.text, L"update_program");
  }
  {
    const std::wstring text = L"show_chromium_dialog(element=268" + filler + L")";
    const PxHtm_Command command(text.c_str(), nullptr, nullptr);
    EXPECT_EQ(command.text, L"tethra_setup");
  }
  {
    const PxHtm_Command command(std::wstring(mib, L':').c_str(), nullptr, nullptr);
    EXPECT_TRUE(command.parts.empty());
  }
  {
    std::wstring text(mib, L'\n');
    text.front() = L'{';
    text.back() = L'}';
    const PxHtm_Command command(text.c_str(), nullptr, nullptr);
    EXPECT_TRUE(command.compound);
    EXPECT_EQ(command.text, L"{}");
  }
  {
    std::wstring text;
    for (std::size_t i = 0; i < mib / 5; ++i) text += L"`a:`:";
    const PxHtm_Command command(text.c_str(), nullptr, nullptr);
    ASSERT_EQ(command.parts.size(), mib / 5 + 1);
    EXPECT_EQ(command.parts[1], L"a:");
    EXPECT_EQ(command.parts.back(), L"a:");
  }
  {
    const std::wstring text = L"f(" + std::wstring(mib, L'=') + L"," + std::wstring(mib, L',') + L"k=v)";
    const PxHtm_Command command(text.c_str(), nullptr, nullptr);
    EXPECT_EQ(command.parameters, (Parameters{{L"k", L"v"}}));
    EXPECT_EQ(command.parts, (Parts{L"app", L"f"}));
  }
}

}  // namespace
