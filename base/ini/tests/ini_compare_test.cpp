#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ini/ini_compare.h"
#include "base/ini/ini_file.h"

namespace {

using plx::ini::difference;
using plx::ini::ini_file;
using list = std::vector<difference>;

ini_file from(const std::string& text) {
  ini_file f;
  f.load_from_buffer(text.data(), text.size());
  return f;
}

TEST(IniCompare, ReportsAddedChangedAndRemovedKeys) {
  struct row {
    const char* what;
    const char* first;
    const char* second;
    list only_in_first, changed, only_in_second;
  };
  const row rows[] = {
      {"same tree", "[s]\nk=1\n[s.t]\nx=y", "[s]\nk=1\n[s.t]\nx=y", {}, {}, {}},
      {"changed and added", "[s]\nk=1", "[s]\nk=2\n[t]\nx=y", {}, {{L"s", L"k", L"1", L"2"}},
       {{L"t", L"x", L"", L"y"}}},
      {"names ignore case, values do not", "[S]\nKey=a", "[s]\nkey=A", {}, {{L"S", L"Key", L"a", L"A"}}, {}},
      {"removed section", "[a.b]\nk=v\n[c]\nz=1", "[c]\nz=1", {{L"a.b", L"k", L"", L"v"}}, {}, {}},
      {"deeper sections first", "[p]\nk=1\n[p.q]\nk=2", "", {{L"p.q", L"k", L"", L"2"}, {L"p", L"k", L"", L"1"}},
       {}, {}},
  };
  for (const auto& r : rows) {
    list only_first{{L"stale", L"", L"", L""}}, changed{{L"stale", L"", L"", L""}}, only_second;
    plx::ini::compare(from(r.first), from(r.second), only_first, changed, only_second);
    EXPECT_EQ(only_first, r.only_in_first) << r.what;
    EXPECT_EQ(changed, r.changed) << r.what;
    EXPECT_EQ(only_second, r.only_in_second) << r.what;
  }
}

}  // namespace
