// The shell link object: what it is given survives a save and a load of the .lnk file, the app id only when
// committed, text outside the Basic Multilingual Plane included; damaged files are refused, not misread.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/shell/shell_link.h"
#include "platform/shell/shell_link_format.h"
#include "platform/shell/shell_objects.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::decode_shell_link;
using plx::platform::encode_shell_link;
using plx::platform::shell_link_data;

class ShellLink : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    machine_test::TearDown();
  }
  static IShellLinkW* make() {
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    return link;
  }
};

TEST_F(ShellLink, SavedAndLoadedThroughTheObject) {
  IShellLinkW* link = make();
  ASSERT_NE(link, nullptr);
  link->SetPath(L"C:\\Program Files\\Dorad\\ui.exe");
  link->SetArguments(L"/show %LANG% \U0001F600");
  link->SetWorkingDirectory(L"C:\\Program Files\\Dorad");
  link->SetIconLocation(L"C:\\Program Files\\Dorad\\icons.dll", 0);
  link->SetDescription(L"Dorad");
  IPropertyStore* store = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)), S_OK);
  std::wstring id = L"Dorad.UI";
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_LPWSTR;
  value.pwszVal = id.data();
  ASSERT_EQ(store->SetValue(PKEY_AppUserModel_ID, value), S_OK);
  ASSERT_EQ(store->Commit(), S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  ASSERT_EQ(file->Save(L"C:\\ui.lnk", TRUE), S_OK);
  EXPECT_EQ(file->Save(L"C:\\Missing\\ui.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  file->Release();
  store->Release();
  link->Release();

  IShellLinkW* read = make();
  ASSERT_EQ(read->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  ASSERT_EQ(file->Load(L"C:\\ui.lnk", STGM_READ), S_OK);
  wchar_t text[260];
  int index = -1;
  ASSERT_EQ(read->GetPath(text, 260, nullptr, 0), S_OK);
  EXPECT_STREQ(text, L"C:\\Program Files\\Dorad\\ui.exe");
  read->GetArguments(text, 260);
  EXPECT_STREQ(text, L"/show %LANG% \U0001F600");
  read->GetWorkingDirectory(text, 260);
  EXPECT_STREQ(text, L"C:\\Program Files\\Dorad");
  read->GetIconLocation(text, 260, &index);
  EXPECT_STREQ(text, L"C:\\Program Files\\Dorad\\icons.dll");
  EXPECT_EQ(index, 0);
  read->GetDescription(text, 260);
  EXPECT_STREQ(text, L"Dorad");
  ASSERT_EQ(read->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)), S_OK);
  ASSERT_EQ(store->GetValue(PKEY_AppUserModel_ID, &value), S_OK);
  ASSERT_EQ(value.vt, VT_LPWSTR);
  EXPECT_STREQ(value.pwszVal, L"Dorad.UI");
  PropVariantClear(&value);
  // A file that is no link is refused and leaves the object as it was.
  HANDLE h = CreateFileW(L"C:\\bad.lnk", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, "not a link", 10, &written, nullptr);
  CloseHandle(h);
  EXPECT_EQ(file->Load(L"C:\\bad.lnk", STGM_READ), E_FAIL);
  read->GetDescription(text, 260);
  EXPECT_STREQ(text, L"Dorad");
  store->Release();
  file->Release();
  read->Release();
}

TEST(ShellLinkFormat, RoundTripsAndRefusesEveryTruncation) {
  const shell_link_data cases[] = {
      {L"C:\\a.exe", L"", L"", L"", 0, L"", std::nullopt},
      {L"C:\\Pro\u00e7\\b.exe", L"-x \"y z\"", L"C:\\Pro\u00e7", L"C:\\i.ico", 3, L"\U0001F600 comment", L"App.Id"},
  };
  for (const shell_link_data& link : cases) {
    SCOPED_TRACE(std::string(link.target.begin(), link.target.end()));
    const std::vector<std::uint8_t> bytes = encode_shell_link(link);
    EXPECT_EQ(bytes[0], 0x4C);
    const auto back = decode_shell_link(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->target, link.target);
    EXPECT_EQ(back->arguments, link.arguments);
    EXPECT_EQ(back->working_directory, link.working_directory);
    EXPECT_EQ(back->icon_path, link.icon_path);
    EXPECT_EQ(back->icon_index, link.icon_index);
    EXPECT_EQ(back->description, link.description);
    EXPECT_EQ(back->app_id, link.app_id);
    // Every cut before the terminal block loses something the link announced.
    for (std::size_t cut = 0; cut + 4 < bytes.size(); ++cut) {
      EXPECT_FALSE(decode_shell_link(bytes.data(), cut)) << cut;
    }
  }
}

}  // namespace
