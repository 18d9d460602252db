#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/security/file_security.h"
#include "platform/machine/environment/known_folders.h"
#include "script/actions/properties/property_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/local_settings.h"
#include "script/tests/transaction_files.h"
#include "settings/store_paths/settings_ini_name.h"
#include "tests/support/junctions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;
using testing::Read;
using testing::SavedAction;
using testing::Write;

class PropertyActions : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Defs", nullptr));
    Write(SettingsFile(), "[Common]\r\nOld=1\r\n");
    testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  }
  static std::wstring SettingsFile() { return L"C:\\Data\\" + ::GetSettingsIniName(); }
  std::int32_t Run(const std::string& xml) {
    action = LoadAction(xml, Context());
    return action->Execute(Context());
  }
  // The property as the process's settings module reads it; "<unset>" when it has none.
  static std::wstring Property(const wchar_t* path) {
    std::wstring value = L"<unset>";
    settings::AcquireSettingsModule()->GetPropertyOrDefaultString(path, &value);
    return value;
  }
  settings::Config config;
  std::shared_ptr<IAction> action;
};

TEST_F(PropertyActions, LoadSaveAndTheValueChildThatDecides) {
  struct Case {
    std::string xml;
    PropertyValueType type;
    std::string saved;
  };
  const Case cases[] = {
      {"<delete-property order='1'><name>pxcfg://settings/Common/Old</name></delete-property>", PropertyValueType::None,
       "<set-property order=\"1\"><name>pxcfg://settings/Common/Old</name><action-start-type>Auto</action-start-type>"
       "</set-property>"},
      {"<set-property order='2'><name>n</name><working-dir>%DIR%</working-dir><value-dword>-7</value-dword>"
       "<value-string>s</value-string></set-property>",
       PropertyValueType::String,
       "<set-property order=\"2\"><name>n</name><working-dir>%DIR%</working-dir><value-string>s</value-string>"
       "<action-start-type>Auto</action-start-type></set-property>"},
      {"<set-property order='3'><name>n</name><value-dword>-7</value-dword></set-property>", PropertyValueType::Dword,
       "<set-property order=\"3\"><name>n</name><value-dword>-7</value-dword><action-start-type>Auto</action-start-type>"
       "</set-property>"},
      {"<set-property order='4'><name>n</name><value-qword-expand>%X%</value-qword-expand>"
       "<value-qword>-5000000000</value-qword></set-property>",
       PropertyValueType::Qword,
       "<set-property order=\"4\"><name>n</name><value-qword>-5000000000</value-qword>"
       "<action-start-type>Auto</action-start-type></set-property>"},
      {"<set-property order='5'><name>n</name><value-dword-expand>%X%</value-dword-expand></set-property>",
       PropertyValueType::DwordText,
       "<set-property order=\"5\"><name>n</name><value-dword-expand>%X%</value-dword-expand>"
       "<action-start-type>Auto</action-start-type></set-property>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto loaded = testing::Load<ActionSetProperty>(c.xml, Context());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->mValueType, c.type);
    EXPECT_EQ(SavedAction(*loaded), c.saved);
    // Saved and loaded again it is the same action.
    EXPECT_EQ(SavedAction(*LoadAction(c.saved, Context())), c.saved);
  }
  // Equal by working folder and name only, whatever the values.
  auto a = LoadAction("<set-property order='1'><name>pxcfg://settings/C/K</name><value-dword>1</value-dword></set-property>",
                      Context());
  auto b = LoadAction("<set-property order='1'><name>PXCFG://settings/c/k</name><value-string>2</value-string></set-property>",
                      Context());
  auto c = LoadAction("<set-property order='1'><name>pxcfg://settings/C/K</name><working-dir>C:\\X</working-dir>"
                      "</set-property>",
                      Context());
  EXPECT_TRUE(a->IsEqual(b, Context()));
  EXPECT_FALSE(a->IsEqual(c, Context()));
}

TEST_F(PropertyActions, WritesAndDeletesThroughTheProcessSettingsModule) {
  Context().mSymbols.SetSymbol(L"%NUM%", L"-12", kSymbolText);
  EXPECT_EQ(Run("<set-property order='1'><name>pxcfg://settings/Common/Text</name>"
                "<value-string>C:\\Dorad\\</value-string></set-property>"),
            0);
  EXPECT_EQ(Property(L"pxcfg://settings/Common/Text"), L"C:\\Dorad") << "one trailing backslash is dropped";
  EXPECT_EQ(Run("<set-property order='1'><name>pxcfg://settings/Common/Count</name>"
                "<value-dword-expand>%NUM%</value-dword-expand></set-property>"),
            0);
  EXPECT_EQ(Property(L"pxcfg://settings/Common/Count"), L"-12");
  EXPECT_EQ(Run("<set-property order='1'><name>pxcfg://settings/Common/Big</name>"
                "<value-qword>5000000000</value-qword></set-property>"),
            0);
  EXPECT_EQ(Property(L"pxcfg://settings/Common/Big"), L"5000000000");

  // A text that is no number of the range writes nothing.
  for (const char* text : {"12a", "", "4294967296"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(Run(std::string("<set-property order='1'><name>pxcfg://settings/Common/Bad</name><value-dword-expand>") +
                  text + "</value-dword-expand></set-property>"),
              0);
    EXPECT_EQ(Property(L"pxcfg://settings/Common/Bad"), L"<unset>");
  }

  EXPECT_EQ(Run("<delete-property order='1'><name>pxcfg://settings/Common/Old</name></delete-property>"), 0);
  EXPECT_EQ(Logged(L"ActionSetProperty: property 'pxcfg://settings/Common/Old' was successfully deleted.",
                   log::level::info),
            1);
  EXPECT_EQ(Property(L"pxcfg://settings/Common/Old"), L"<unset>");
  EXPECT_EQ(Read(SettingsFile()).find("Old="), std::string::npos) << Read(SettingsFile());
}

TEST_F(PropertyActions, AWorkingFolderWritesEveryTypeAsTextIntoItsIniFile) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\X", nullptr));
  Context().mSymbols.SetSymbol(L"%WD%", L"C:\\X", kSymbolPath);
  EXPECT_EQ(Run("<set-property order='1'><working-dir>%WD%</working-dir><name>pxcfg://settings/Common/Key</name>"
                "<value-dword>7</value-dword></set-property>"),
            0);
  EXPECT_EQ(Run("<set-property order='1'><working-dir>%WD%</working-dir><name>pxcfg://settings/Other/Q</name>"
                "<value-qword-expand>x%WD%</value-qword-expand></set-property>"),
            0);
  const std::string ini = Read(L"C:\\X\\settings.ini");
  EXPECT_NE(ini.find("[Common]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Key=7"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Other]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Q=xC:\\X"), std::string::npos) << "a text of an -expand child is not converted: " << ini;
  EXPECT_EQ(Read(SettingsFile()).find("Key"), std::string::npos) << "the process's settings are untouched";
}

TEST_F(PropertyActions, PostUpdateOnlyDefers) {
  EXPECT_EQ(Run("<set-property order='1'><name>pxcfg://settings/Common/Later</name><value-string>v</value-string>"
                "<action-start-type>PostUpdate</action-start-type></set-property>"),
            0);
  EXPECT_EQ(Property(L"pxcfg://settings/Common/Later"), L"<unset>");
  ASSERT_EQ(Context().mPostUpdateList.size(), 1u);
  EXPECT_EQ(Context().mPostUpdateList[0]->Execute(Context()), 0);
  EXPECT_EQ(Property(L"pxcfg://settings/Common/Later"), L"v");
}

// The owner of a file object as SID text.
std::wstring OwnerOf(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &sd) != ERROR_SUCCESS) {
    return L"<none>";
  }
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(owner, &text);
  std::wstring out = text ? text : L"<none>";
  LocalFree(text);
  LocalFree(sd);
  return out;
}

class AccessActions : public PropertyActions {
 protected:
  static void Folders(std::initializer_list<const wchar_t*> folders) {
    for (const wchar_t* folder : folders) ASSERT_TRUE(CreateDirectoryW(folder, nullptr)) << folder;
  }
};

TEST_F(AccessActions, SetParentsStopsBelowTheMachinesFoldersAndAtReparsePoints) {
  Folders({L"C:\\Program Files\\Vendor", L"C:\\Program Files\\Vendor\\App", L"C:\\ProgramData\\Vendor",
           L"C:\\ProgramData\\Vendor\\App", L"C:\\Real", L"C:\\Real\\App", L"C:\\Top"});
  ASSERT_TRUE(plx::testing::make_junction(L"C:\\Link", L"C:\\Real"));
  struct Case {
    std::wstring path;
    std::vector<std::wstring> changed, unchanged;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Vendor\\App",
       {L"C:\\Program Files\\Vendor\\App", L"C:\\Program Files\\Vendor"},
       {L"C:\\Program Files", L"C:\\"}},
      {L"C:\\ProgramData\\Vendor\\App", {L"C:\\ProgramData\\Vendor\\App", L"C:\\ProgramData\\Vendor"}, {L"C:\\ProgramData"}},
      {L"C:\\Link\\App", {L"C:\\Real\\App"}, {L"C:\\Link", L"C:\\Real"}},
      {L"C:\\Top", {L"C:\\Top"}, {L"C:\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::wstring> before;
    for (const std::wstring& p : c.unchanged) before.push_back(OwnerOf(p));
    EXPECT_EQ(Run("<set-file-access order='1'><path>" + strings::to_narrow_utf8(c.path) +
                  "</path><security-descriptor>O:SYD:(A;OICI;FA;;;BA)</security-descriptor>"
                  "<set-parents>true</set-parents></set-file-access>"),
              0);
    for (const std::wstring& p : c.changed) EXPECT_EQ(OwnerOf(p), L"S-1-5-18") << p;
    for (std::size_t i = 0; i < c.unchanged.size(); ++i) {
      EXPECT_NE(OwnerOf(c.unchanged[i]), L"S-1-5-18") << c.unchanged[i];
      EXPECT_EQ(OwnerOf(c.unchanged[i]), before[i]) << c.unchanged[i];
    }
  }
  // Without set-parents only the object itself changes; a failure is the result.
  Folders({L"C:\\Top\\Sub"});
  EXPECT_EQ(Run("<set-file-access order='1'><path>C:\\Top\\Sub</path><security-descriptor>O:BA</security-descriptor>"
                "</set-file-access>"),
            0);
  EXPECT_EQ(OwnerOf(L"C:\\Top\\Sub"), L"S-1-5-32-544");
  EXPECT_EQ(OwnerOf(L"C:\\Top"), L"S-1-5-18");
  EXPECT_EQ(Run("<set-file-access order='1'><path>C:\\Missing\\x</path><security-descriptor>O:BA</security-descriptor>"
                "</set-file-access>"),
            ERROR_PATH_NOT_FOUND);
}

TEST_F(AccessActions, MandatoryLabelsAndTheirNames) {
  Write(L"C:\\Data\\low.txt", "x");
  EXPECT_EQ(Run("<set-mandatory-label order='1'><path>C:\\Data\\low.txt</path><mandatory-level>Low</mandatory-level>"
                "<access-policy>ReadExecute</access-policy></set-mandatory-label>"),
            0);
  PACL sacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(L"C:\\Data\\low.txt", SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                                  nullptr, &sacl, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(sacl && sacl->AceCount == 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(sacl, 0, &ace));
  EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask, 1u) << "ReadExecute: no write up";
  EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Header.AceFlags, 0) << "not inherited";
  LocalFree(sd);

  struct Case {
    const char* level;
    const char* policy;
    const char* message;
  };
  const Case refused[] = {
      {"medium", "Read", "MandatoryLabelMapping: unknown string 'medium'!"},
      {"Medium", "read", "AccessPolicyMapping: unknown string 'read'!"},
      {"", "Read", "MandatoryLabelMapping: unknown string ''!"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.message);
    action = LoadAction(std::string("<set-mandatory-label order='1'><path>C:\\Data\\low.txt</path><mandatory-level>") +
                            c.level + "</mandatory-level><access-policy>" + c.policy +
                            "</access-policy></set-mandatory-label>",
                        Context());
    try {
      action->Execute(Context());
      ADD_FAILURE() << "no error";
    } catch (const exceptions::error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(Run("<set-mandatory-label order='1'><path>C:\\Data\\none.txt</path><mandatory-level>High</mandatory-level>"
                "<access-policy>NoAccess</access-policy><inherit>true</inherit></set-mandatory-label>"),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SavedAction(*action),
            "<set-mandatory-label order=\"1\"><path>C:\\Data\\none.txt</path><mandatory-level>High</mandatory-level>"
            "<access-policy>NoAccess</access-policy><inherit>true</inherit><action-start-type>Auto</action-start-type>"
            "</set-mandatory-label>");
}

}  // namespace
}  // namespace plx::repository
