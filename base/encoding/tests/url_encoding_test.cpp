#include <gtest/gtest.h>

#include "base/encoding/url_encoding.h"
#include "framework/exceptions/exceptions.h"

namespace {

TEST(UrlEncoding, EncodesAllButTheUnreservedBytesAndDecodesEitherCase) {
  EXPECT_EQ(plx::net::UrlEncode("a b~c-d.e_f/é"), "a%20b~c-d.e_f%2F%C3%A9");
  const char zero[] = {'x', '\0', 'y'};
  EXPECT_EQ(plx::net::UrlEncode(zero, 3), "x%00y");
  EXPECT_EQ(plx::net::UrlDecode("%4a%4A"), "JJ");
  EXPECT_EQ(plx::net::UrlDecode("100%zz+1"), "100%zz+1");
  EXPECT_EQ(plx::net::UrlDecode(plx::net::UrlEncode("a b~c/é")), "a b~c/é");
  EXPECT_THROW(plx::net::UrlDecode("abc%"), plx::exceptions::error);
}

}  // namespace
