#include <gtest/gtest.h>

#include "base/helpers/co_initializer.h"
#include "framework/wrappers/com_ptr.h"
#include "platform/shell/shell_link.h"
#include "platform/shell/shell_objects.h"
#include "platform/services/tasks/task_scheduler.h"
#include "script/actions/shell/shell_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;
using testing::SavedAction;

struct Link {
  std::wstring target, arguments, directory, icon, description;
  std::optional<std::wstring> app_id;
};

// The link file as the shell's link object reads it back.
std::optional<Link> ReadLink(const std::wstring& path) {
  CoInitialize(nullptr);
  std::optional<Link> out;
  IShellLinkW* shell = nullptr;
  IPersistFile* file = nullptr;
  IPropertyStore* store = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shell))) &&
      SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
      SUCCEEDED(shell->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)))) {
    wchar_t text[1024];
    int index = 0;
    Link link;
    shell->GetPath(text, 1024, nullptr, 0), link.target = text;
    shell->GetArguments(text, 1024), link.arguments = text;
    shell->GetWorkingDirectory(text, 1024), link.directory = text;
    shell->GetIconLocation(text, 1024, &index), link.icon = text;
    shell->GetDescription(text, 1024), link.description = text;
    PROPVARIANT id;
    store->GetValue(PKEY_AppUserModel_ID, &id);
    if (id.vt == VT_LPWSTR) link.app_id = id.pwszVal;
    PropVariantClear(&id);
    out = link;
  }
  for (IUnknown* u : std::initializer_list<IUnknown*>{store, file, shell}) {
    if (u) u->Release();
  }
  CoUninitialize();
  return out;
}

class ShellActions : public testing::ActionTest {
 protected:
  std::int32_t Run(const std::string& xml) {
    action = LoadAction(xml, Context());
    return action->Execute(Context());
  }
  std::shared_ptr<IAction> action;
};

TEST_F(ShellActions, ShortcutsAreWrittenIntoNewFoldersAndReadBack) {
  Context().mSymbols.SetSymbol(L"%APP%", L"C:\\Program Files\\Dorad", kSymbolPath);
  struct Case {
    std::string children;
    Link link;
  };
  const Case cases[] = {
      {"<target-arguments>/lang %LANG%</target-arguments><working-directory>%APP%</working-directory>"
       "<icon-path>%APP%icons.dll</icon-path><description>Open %APP%</description><app-id>Dorad.%APP%</app-id>",
       {L"C:\\Program Files\\Dorad\\ui.exe", L"/lang %LANG%", L"C:\\Program Files\\Dorad",
        L"C:\\Program Files\\Dorad\\icons.dll", L"Open C:\\Program Files\\Dorad", L"Dorad.C:\\Program Files\\Dorad"}},
      // A resource string at any depth is read instead of the text.
      {"<description>unused<x><resource-string id='25503'/></x></description>",
       {L"C:\\Program Files\\Dorad\\ui.exe", L"", L"", L"", L"Replacing files", std::nullopt}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    const std::wstring path = L"C:\\Users\\User\\Desk" + std::to_wstring(n) + L"\\Dorad\\Dorad.lnk";
    EXPECT_EQ(Run("<create-shortcut order='1'><link-path>" + strings::to_narrow_utf8(path) +
                  "</link-path><target-path>%APP%ui.exe</target-path>" + c.children +
                  "<action-start-type>Immediately</action-start-type></create-shortcut>"),
              0);
    ++n;
    const std::optional<Link> read = ReadLink(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, c.link.target);
    EXPECT_EQ(read->arguments, c.link.arguments);
    EXPECT_EQ(read->directory, c.link.directory);
    EXPECT_EQ(read->icon, c.link.icon);
    EXPECT_EQ(read->description, c.link.description);
    EXPECT_EQ(read->app_id, c.link.app_id);
    EXPECT_EQ(Logged(L"Shortcut '" + path + L"' was successfully created.", log::level::info), 1);
    // Saved and loaded it is the same action, and a duplicate of itself.
    const std::string saved = SavedAction(*action);
    EXPECT_EQ(SavedAction(*LoadAction(saved, Context())), saved);
    EXPECT_TRUE(action->IsEqual(LoadAction(saved, Context()), Context()));
  }
  EXPECT_EQ(action->GetDescription(Context()), L"Creating shortcut: Dorad.lnk for ui.exe");

  // The resource text is preferred to a description text, which stands in when that text is empty.
  auto both = testing::Load<ActionCreateShortcut>(
      "<create-shortcut order='1'><link-path>C:\\x.lnk</link-path><target-path>C:\\x.exe</target-path>"
      "<action-start-type>Immediately</action-start-type></create-shortcut>",
      Context());
  both->mDescription = L"text";
  const std::pair<std::uint32_t, std::wstring> comments[] = {{25503, L"Replacing files"}, {1, L"text"}};
  for (const auto& [id, comment] : comments) {
    both->mDescriptionId = id;
    EXPECT_EQ(both->Execute(Context()), 0);
    EXPECT_EQ(ReadLink(L"C:\\x.lnk")->description, comment) << id;
  }
}

TEST_F(ShellActions, ShortcutsDeferAndFail) {
  // A pending reboot of the transaction defers an Auto shortcut to the post-update run.
  Context().mTransaction.rebootNeeded = true;
  EXPECT_EQ(Run("<create-shortcut order='1'><link-path>C:\\a.lnk</link-path><target-path>C:\\a.exe</target-path>"
                "</create-shortcut>"),
            0);
  EXPECT_FALSE(testing::Exists(L"C:\\a.lnk"));
  EXPECT_EQ(Context().mPostUpdateList.size(), 1u);
  testing::StartRecording();
  action = LoadAction("<create-shortcut order='1'><target-path>C:\\a.exe</target-path>"
                      "<action-start-type>Immediately</action-start-type></create-shortcut>",
                      Context());
  EXPECT_EQ(Logged(L"'create-shortcut' element does not include valid 'link-path' element!", log::level::error), 1);
  EXPECT_EQ(action->Execute(Context()), ERROR_PATH_NOT_FOUND);
  // A file standing where the folder would be.
  testing::Write(L"C:\\File", "x");
  EXPECT_EQ(Run("<create-shortcut order='1'><link-path>C:\\File\\a.lnk</link-path><target-path>C:\\a.exe</target-path>"
                "<action-start-type>Immediately</action-start-type></create-shortcut>"),
            ERROR_PATH_NOT_FOUND);
}

#define TASK_ELEMENT L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
const wchar_t* const kTask = TASK_ELEMENT L"<Actions><Exec><Command>a.exe</Command></Exec></Actions></Task>";
const wchar_t* const kHiddenTask = TASK_ELEMENT
    L"<Settings><Hidden>true</Hidden></Settings><Actions><Exec><Command>b.exe</Command></Exec></Actions></Task>";
#undef TASK_ELEMENT

void AddTask(const wchar_t* path, const wchar_t* xml) {
  const wrappers::co_initializer com(COINIT_MULTITHREADED);
  VARIANT empty;
  VariantInit(&empty);
  wrappers::com_ptr<ITaskService> service;
  ASSERT_EQ(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_ALL, IID_ITaskService, service.out_void()), S_OK);
  ASSERT_EQ(service->Connect(empty, empty, empty, empty), S_OK);
  wrappers::com_ptr<ITaskFolder> root;
  ASSERT_EQ(service->GetFolder(wrappers::bstr(L"\\").get(), root.out()), S_OK);
  wrappers::com_ptr<IRegisteredTask> task;
  ASSERT_EQ(root->RegisterTask(wrappers::bstr(path).get(), wrappers::bstr(xml).get(), TASK_CREATE_OR_UPDATE, empty,
                               empty, TASK_LOGON_INTERACTIVE_TOKEN, empty, task.out()),
            S_OK);
}

TEST_F(ShellActions, ScheduledTasksOneOrAllWithTheirFolder) {
  AddTask(L"\\Dorad\\Update", kTask);
  AddTask(L"\\Dorad\\Hidden", kHiddenTask);
  AddTask(L"\\Dorad\\Report", kTask);
  AddTask(L"\\Other\\Update", kTask);
  const std::wstring tasks = L"C:\\Windows\\System32\\Tasks\\";
  Context().mSymbols.SetSymbol(L"%FOLDER%", L"\\Dorad", kSymbolText);
  EXPECT_EQ(Run("<delete-scheduled-task order='1'><folder>%FOLDER%</folder><name>Report</name></delete-scheduled-task>"),
            0);
  EXPECT_FALSE(testing::Exists(tasks + L"Dorad\\Report"));
  EXPECT_TRUE(testing::Exists(tasks + L"Dorad\\Update"));
  EXPECT_EQ(action->GetDescription(Context()), L"Deleting scheduled task: \\Dorad\\Report");

  EXPECT_EQ(Run("<delete-scheduled-task order='1'><folder>%FOLDER%</folder></delete-scheduled-task>"), 0);
  EXPECT_FALSE(testing::Exists(tasks + L"Dorad")) << "every task, the hidden one too, then the folder";
  EXPECT_TRUE(testing::Exists(tasks + L"Other\\Update"));
  EXPECT_EQ(Logged(L"Scheduled task '\\Dorad\\' was successfully deleted.", log::level::info), 1);
  EXPECT_EQ(SavedAction(*action),
            "<delete-scheduled-task order=\"1\"><folder>%FOLDER%</folder><action-start-type>Auto</action-start-type>"
            "</delete-scheduled-task>");

  // Missing folders and tasks are no failure.
  for (const char* xml : {"<delete-scheduled-task order='1'><folder>\\Nowhere</folder></delete-scheduled-task>",
                          "<delete-scheduled-task order='1'><folder>\\Other</folder><name>Gone</name></delete-scheduled-task>"}) {
    EXPECT_EQ(Run(xml), 0) << xml;
  }
  // A folder that still holds a sub-folder cannot go: the Task Scheduler's code is the result.
  AddTask(L"\\Nested\\Inner\\Task", kTask);
  EXPECT_EQ(Run("<delete-scheduled-task order='1'><folder>\\Nested</folder></delete-scheduled-task>"),
            static_cast<std::int32_t>(HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY)));
}

}  // namespace
}  // namespace plx::repository
