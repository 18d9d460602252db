// The page dialect as the tree shows it: shorthand, values, references, raw text, void and unknown tags, the
// implied root, end tags, and input of any shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/tests/html_test_window.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

// Loads text into a bare window and checks the tree the parser makes of it, by walking elements or
// by writing the tree back as text. Load replaces the whole page, so handles from an earlier load
// are not used after the next one. The child and count helpers see elements and not text, and
// answer null or 0 when nothing is there, which lets a walk end by itself. One test takes a page
// apart, one compares text in and text out, and one feeds broken, deep and large input.
class page_parser_test : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    window_ = make_html_window();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The window goes before the base fixture is torn down, the reverse of SetUp.
    DestroyWindow(window_);
    machine_test::TearDown();
  }
  HELEMENT load(const std::string& text) {
    EXPECT_TRUE(load_page(window_, text));
    return root_of(window_);
  }
  HELEMENT child(HELEMENT e, UINT n) {
    HELEMENT c = nullptr;
    HTMLayoutGetNthChild(e, n, &c);
    return c;
  }
  UINT count(HELEMENT e) {
    UINT n = 0;
    HTMLayoutGetChildrenCount(e, &n);
    return n;
  }
  HWND window_ = nullptr;
};

TEST_F(page_parser_test, TheDialectBuildsTheTreeAsWritten) {
  HELEMENT root = load(
      "<!-- first --><!DOCTYPE html><html><head><style>p > a { content: \"<b>\" }</style></head>"
      "<body #body .a .b class=c><DIV Class=X id='q'>T &lt x &amp; &#65;&#x42;&nbsp;&copy</DIV>"
      "<table .list><tr><th>h</th></tr></table><p>x<frame #f src=\"res:x\"></p>"
      "<widget type=checkbox/><include #page src=res:intro>tail<br>end</body></html>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tag_of(root), "html");
  ASSERT_EQ(count(root), 2u) << "head and body as written, nothing implied";
  HELEMENT style = child(child(root, 0), 0);
  EXPECT_EQ(text_of(style), L"p > a { content: \"<b>\" }") << "raw text, no tags and no references";

  HELEMENT body = child(root, 1);
  EXPECT_EQ(attribute_of(body, "id"), L"body");
  EXPECT_EQ(attribute_of(body, "CLASS"), L"a b c") << "shorthand classes accumulate with the attribute";
  HELEMENT div = child(body, 0);
  EXPECT_EQ(tag_of(div), "DIV") << "tags keep their case";
  EXPECT_EQ(attribute_of(div, "class"), L"X");
  // The numbers 65 and hexadecimal 42 are "A" and "B". &lt and &copy stand without a semicolon in
  // the source and still count.
  EXPECT_EQ(text_of(div), L"T < x & AB\u00A0\u00A9") << "references with and without ';'";

  HELEMENT table = child(body, 1);
  EXPECT_EQ(tag_of(child(table, 0)), "tr") << "no implied tbody";
  HELEMENT p = child(body, 2);
  EXPECT_EQ(tag_of(child(p, 0)), "frame") << "frame anywhere";
  EXPECT_EQ(attribute_of(child(p, 0), "src"), L"res:x");
  EXPECT_EQ(tag_of(child(body, 3)), "widget");
  EXPECT_EQ(attribute_of(child(body, 3), "type"), L"checkbox");
  HELEMENT include = child(body, 4);
  EXPECT_EQ(attribute_of(include, "src"), L"res:intro");
  // The include is never closed, so "tail", the br and "end" all become its content. Text is not
  // counted as a child, which makes br number 0.
  EXPECT_EQ(tag_of(child(include, 0)), "br") << "the body's end closes the include; br takes no content";
  EXPECT_EQ(count(child(include, 0)), 0u);
  // The last seven characters of the body are "tail" and "end"; br adds nothing to the text.
  EXPECT_EQ(text_of(body).substr(text_of(body).size() - 7), L"tailend");

  // Writing out normalises: the shorthand #f comes back as a quoted id, and frame gets no end tag.
  EXPECT_EQ(html_of(child(body, 2)), "<p>x<frame id=\"f\" src=\"res:x\"></p>");
  EXPECT_EQ(html_of(div, false), "T &lt; x &amp; AB\xC2\xA0\xC2\xA9");
}

TEST_F(page_parser_test, TheRootIsImpliedOnlyWhenTheTextHasNone) {
  struct row {
    const char* text;
    const char* outer;
  };
  // Some rows hold several rules. Text after the end tag of html still lands in the root. In
  // "<div><span>a</div>b</i><i>c" the end of div also closes span, the stray end of i is dropped,
  // and the open i is closed by the end of input. Of two attributes with one name the first wins,
  // and one without a value gets an empty value.
  const row rows[] = {
      {"<p>a</p><p>b</p>", "<html><p>a</p><p>b</p></html>"},
      {"  <html lang=en><p>a</html>", "<html lang=\"en\"><p>a</p></html>"},
      {"<html><p>a</p></html><p>b</p>", "<html><p>a</p><p>b</p></html>"},
      {"", "<html></html>"},
      {"<div><span>a</div>b</i><i>c", "<html><div><span>a</span></div>b<i>c</i></html>"},
      {"<p a='1' a='2' b c=\"x>y\">", "<html><p a=\"1\" b=\"\" c=\"x&gt;y\"></p></html>"},
      {"<script>if (a<b) x = '</p>';</script>", "<html><script>if (a<b) x = '</p>';</script></html>"},
  };
  for (const row& r : rows) EXPECT_EQ(html_of(load(r.text)), r.outer) << r.text;
}

TEST_F(page_parser_test, InputOfAnyShapeGivesATree) {
  // Arbitrary bytes, deterministic.
  unsigned seed = 12345;
  for (int round = 0; round < 50; ++round) {
    std::string bytes(2000, '\0');
    for (char& c : bytes) {
      // Unsigned arithmetic wraps by definition, so each run makes the same bytes and a failing
      // round number can be repeated.
      seed = seed * 1103515245 + 12345;
      const char alphabet[] = "<>/=\"'&#;.! abcdivp-\n\x80\xff";
      // Two out of three values pick a character that matters to the parser, the rest give any
      // byte, zero included. The - 1 leaves out the terminating zero of the array.
      c = (seed >> 16) % 3 ? alphabet[(seed >> 8) % (sizeof(alphabet) - 1)] : static_cast<char>(seed >> 8);
    }
    ASSERT_NE(load(bytes), nullptr) << round;
    EXPECT_EQ(tag_of(root_of(window_)), "html");
  }
  for (const char* text : {"<", "<a href='open", "<div", "</", "<!--", "&#", "&#x110000;", "<a .>", "<a #>"})
    EXPECT_NE(load(text), nullptr) << text;

  // 10 000 levels: the tree stops at 256 and the rest is appended to the deepest element.
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<div>";
  deep += "end";
  HELEMENT at = load(deep);
  int depth = 0;
  // Follows the first child down from the root and counts the steps, so 255 steps mean 256 levels.
  while (count(at)) {
    at = child(at, 0);
    ++depth;
  }
  EXPECT_EQ(depth, 255) << "256 levels with the root";
  HELEMENT parent = nullptr;
  HTMLayoutGetParentElement(at, &parent);
  // Levels 2 to 255 take 254 of the divs, which leaves 9746 for the last level, side by side under
  // one parent. The test asks for a little less than that.
  EXPECT_GT(count(parent), 9000u);
  EXPECT_FALSE(html_of(root_of(window_)).empty());

  // 1 << 20 is 1 048 576 characters; an attribute of that length must arrive uncut.
  const std::string big(1 << 20, 'v');
  HELEMENT root = load("<p title=\"" + big + "\">x</p>");
  EXPECT_EQ(attribute_of(child(root, 0), "title").size(), big.size());
}

}  // namespace
