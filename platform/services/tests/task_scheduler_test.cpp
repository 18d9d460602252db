#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/services/tasks/task_scheduler.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

const std::wstring k_xml =
    L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
    L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
    L"<Actions><Exec><Command>C:\\Program Files\\Dorad\\update.exe</Command></Exec></Actions></Task>";
const std::wstring k_hidden_xml =
    L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
    L"<Settings><Hidden>true</Hidden></Settings><Actions><Exec><Command>run.exe</Command></Exec></Actions></Task>";
// A task XML in the task namespace with `body` inside <Task>.
std::wstring task_xml(const std::wstring& body) {
  return L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">" + body + L"</Task>";
}
const std::wstring k_actions = L"<Actions><Exec><Command>run.exe</Command></Exec></Actions>";
const std::wstring k_boot_xml = task_xml(L"<Triggers><BootTrigger/></Triggers>" + k_actions);

struct bstr {
  explicit bstr(const wchar_t* text) : value(SysAllocString(text)) {}
  ~bstr() { SysFreeString(value); }
  BSTR value;
};

template <class T>
struct com_ptr {
  ~com_ptr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T* p = nullptr;
};

VARIANT empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

class TaskScheduler : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override { return profile_; }

  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_ALL, IID_ITaskService,
                               reinterpret_cast<void**>(&service_.p)),
              S_OK);
    ASSERT_EQ(service_->Connect(empty(), empty(), empty(), empty()), S_OK);
    ASSERT_EQ(service_->GetFolder(bstr(L"\\").value, &root_.p), S_OK);
  }
  void TearDown() override {
    if (root_.p) root_.p->Release();
    root_.p = nullptr;
    if (service_.p) service_.p->Release();
    service_.p = nullptr;
    CoUninitialize();
    machine_test::TearDown();
  }

  HRESULT register_task(const wchar_t* path, const std::wstring& xml, LONG flags = TASK_CREATE_OR_UPDATE) {
    com_ptr<IRegisteredTask> task;
    return root_->RegisterTask(bstr(path).value, bstr(xml.c_str()).value, flags, empty(), empty(),
                               TASK_LOGON_INTERACTIVE_TOKEN, empty(), &task.p);
  }

  std::vector<std::wstring> names(const wchar_t* folder, LONG flags) {
    std::vector<std::wstring> found;
    com_ptr<ITaskFolder> f;
    EXPECT_EQ(root_->GetFolder(bstr(folder).value, &f.p), S_OK);
    if (!f.p) return found;
    com_ptr<IRegisteredTaskCollection> tasks;
    EXPECT_EQ(f->GetTasks(flags, &tasks.p), S_OK);
    LONG count = 0;
    EXPECT_EQ(tasks->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT index = empty();
      index.vt = VT_INT;
      index.intVal = i;
      com_ptr<IRegisteredTask> task;
      EXPECT_EQ(tasks->get_Item(index, &task.p), S_OK);
      BSTR name = nullptr;
      EXPECT_EQ(task->get_Name(&name), S_OK);
      found.emplace_back(name);
      SysFreeString(name);
    }
    return found;
  }

  com_ptr<ITaskService> service_;
  com_ptr<ITaskFolder> root_;
  plx::platform::machine_profile profile_;
};

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring reg_text(const wchar_t* key, const wchar_t* name) {
  wchar_t text[200] = {};
  DWORD bytes = sizeof(text);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) return {};
  return text;
}

TEST_F(TaskScheduler, ATaskIsStoredAsWindowsKeepsIt) {
  ASSERT_EQ(register_task(L"\\Dorad\\Update", k_xml), S_OK);
  const std::string bytes = file_bytes(machine().host_c("Windows/System32/Tasks/Dorad/Update"));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(plx::platform::from_utf16le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2, bytes.size() - 2),
            k_xml);
  const wchar_t* cache = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";
  const std::wstring id = reg_text((std::wstring(cache) + L"\\Tree\\Dorad\\Update").c_str(), L"Id");
  ASSERT_EQ(id.size(), 38u);
  EXPECT_EQ(reg_text((std::wstring(cache) + L"\\Tasks\\" + id).c_str(), L"Path"), L"\\Dorad\\Update");

  com_ptr<IRegisteredTask> task;
  ASSERT_EQ(root_->GetTask(bstr(L"Dorad\\Update").value, &task.p), S_OK);
  com_ptr<ITaskDefinition> definition;
  ASSERT_EQ(task->get_Definition(&definition.p), S_OK);
  BSTR xml = nullptr;
  ASSERT_EQ(definition->get_XmlText(&xml), S_OK);
  EXPECT_EQ(std::wstring(xml), k_xml);
  SysFreeString(xml);

  com_ptr<ITaskFolder> folder;
  ASSERT_EQ(root_->GetFolder(bstr(L"\\Dorad").value, &folder.p), S_OK);
  ASSERT_EQ(folder->DeleteTask(bstr(L"Update").value, 0), S_OK);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Windows/System32/Tasks/Dorad/Update")));
  EXPECT_EQ(reg_text((std::wstring(cache) + L"\\Tasks\\" + id).c_str(), L"Path"), L"");
  EXPECT_EQ(folder->DeleteTask(bstr(L"Update").value, 0), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(TaskScheduler, HiddenTasksAreListedOnlyWhenAsked) {
  ASSERT_EQ(register_task(L"\\Dorad\\Visible", k_xml), S_OK);
  ASSERT_EQ(register_task(L"\\Dorad\\Hidden", k_hidden_xml), S_OK);
  ASSERT_EQ(register_task(L"\\Dorad\\Sub\\Deeper", k_xml), S_OK);
  EXPECT_EQ(names(L"Dorad", 0), std::vector<std::wstring>{L"Visible"});
  auto all = names(L"\\Dorad", TASK_ENUM_HIDDEN);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::wstring>{L"Hidden", L"Visible"}));
}

TEST_F(TaskScheduler, FoldersAreDeletedOnlyWhenEmpty) {
  ASSERT_EQ(register_task(L"\\Dorad\\Update", k_xml), S_OK);
  EXPECT_EQ(root_->DeleteFolder(bstr(L"Dorad").value, 0), HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY));
  EXPECT_EQ(root_->DeleteFolder(bstr(L"Nothing").value, 0), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(root_->DeleteTask(bstr(L"\\Dorad\\Update").value, 0), S_OK);
  EXPECT_EQ(root_->DeleteFolder(bstr(L"\\Dorad").value, 0), S_OK);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Windows/System32/Tasks/Dorad")));
  com_ptr<ITaskFolder> gone;
  EXPECT_EQ(root_->GetFolder(bstr(L"Dorad").value, &gone.p), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(root_->DeleteFolder(bstr(L"\\").value, 0), E_INVALIDARG);
}

TEST_F(TaskScheduler, RegistrationChecksItsInput) {
  EXPECT_EQ(register_task(L"Bad", L"<NotATask/>"), SCHED_E_MALFORMEDXML);
  EXPECT_EQ(register_task(L"Bad", L"<Task>"), SCHED_E_MALFORMEDXML);
  EXPECT_EQ(register_task(L"..\\Escape", k_xml), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_EQ(register_task(L"A\\\\B", k_xml), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_EQ(register_task(L"New", k_xml, TASK_UPDATE), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(register_task(L"New", k_xml, TASK_CREATE), S_OK);
  EXPECT_EQ(register_task(L"New", k_xml, TASK_CREATE), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(register_task(L"New", k_hidden_xml, TASK_UPDATE), S_OK);
  EXPECT_TRUE(names(L"\\", 0).empty());
  EXPECT_EQ(names(L"\\", TASK_ENUM_HIDDEN), std::vector<std::wstring>{L"New"});
}

TEST_F(TaskScheduler, RegistrationRefusesWhatWindowsRefuses) {
  struct registration {
    const char* label;
    const wchar_t* path;
    std::wstring xml;
    LONG flags;
    HRESULT result;
  };
  const registration cases[] = {
      {"NoNamespace", L"A", L"<Task version=\"1.2\">" + k_actions + L"</Task>", TASK_CREATE, SCHED_E_NAMESPACE},
      {"OtherNamespace", L"A", L"<Task xmlns=\"urn:other\">" + k_actions + L"</Task>", TASK_CREATE,
       SCHED_E_NAMESPACE},
      {"NoActions", L"A", task_xml(L"<Settings><Hidden>true</Hidden></Settings>"), TASK_CREATE, SCHED_E_MISSINGNODE},
      {"UnknownElement", L"A", task_xml(L"<Schedule/>" + k_actions), TASK_CREATE, SCHED_E_UNEXPECTEDNODE},
      {"ValidateOnlyAndCreate", L"A", k_xml, TASK_VALIDATE_ONLY | TASK_CREATE, E_INVALIDARG},
      {"ValidateOnlyAndUpdate", L"A", k_xml, TASK_VALIDATE_ONLY | TASK_UPDATE, E_INVALIDARG},
      {"UnknownFlag", L"A", k_xml, TASK_CREATE | 0x40, E_INVALIDARG},
      {"LeadingBlank", L" Lead", k_xml, TASK_CREATE, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
      {"TrailingBlank", L"Trail ", k_xml, TASK_CREATE, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
      {"FolderTrailingBlank", L"Sub \\T", k_xml, TASK_CREATE, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
      {"ValidateOnly", L"Checked", k_xml, TASK_VALIDATE_ONLY, S_OK},
      {"DontAddPrincipalAce", L"Ace", k_xml, TASK_CREATE | TASK_DONT_ADD_PRINCIPAL_ACE, S_OK},
      {"IgnoreRegistrationTriggers", L"Quiet", k_xml, TASK_CREATE_OR_UPDATE | TASK_IGNORE_REGISTRATION_TRIGGERS, S_OK},
      {"BootTriggerOfAnAdministrator", L"Boot", k_boot_xml, TASK_CREATE, S_OK},
  };
  for (const registration& c : cases) EXPECT_EQ(register_task(c.path, c.xml, c.flags), c.result) << c.label;
  auto registered = names(L"\\", 0);
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, (std::vector<std::wstring>{L"Ace", L"Boot", L"Quiet"}));
}

TEST_F(TaskScheduler, ADisabledTaskIsStoredDisabled) {
  ASSERT_EQ(register_task(L"Off", k_xml, TASK_CREATE | TASK_DISABLE), S_OK);
  ASSERT_EQ(register_task(L"OffToo", k_hidden_xml, TASK_CREATE | TASK_DISABLE), S_OK);
  for (const wchar_t* name : {L"Off", L"OffToo"}) {
    com_ptr<IRegisteredTask> task;
    ASSERT_EQ(root_->GetTask(bstr(name).value, &task.p), S_OK);
    BSTR xml = nullptr;
    ASSERT_EQ(task->get_Xml(&xml), S_OK);
    const std::wstring text(xml);
    SysFreeString(xml);
    EXPECT_NE(text.find(L"<Enabled>false</Enabled>"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"<Command>"), std::wstring::npos) << text;
  }
  EXPECT_EQ(names(L"\\", TASK_ENUM_HIDDEN).size(), 2u);  // the hidden one stays hidden
  EXPECT_EQ(names(L"\\", 0), std::vector<std::wstring>{L"Off"});
}

TEST_F(TaskScheduler, ATaskWithoutAPathGoesToTheRootUnderAGuid) {
  com_ptr<ITaskFolder> sub;
  ASSERT_EQ(root_->CreateFolder(bstr(L"Dorad\\Sub").value, empty(), &sub.p), S_OK);
  com_ptr<IRegisteredTask> first;
  ASSERT_EQ(sub->RegisterTask(nullptr, bstr(k_xml.c_str()).value, TASK_CREATE, empty(), empty(),
                              TASK_LOGON_INTERACTIVE_TOKEN, empty(), &first.p),
            S_OK);
  com_ptr<IRegisteredTask> second;
  ASSERT_EQ(root_->RegisterTask(nullptr, bstr(k_xml.c_str()).value, TASK_CREATE, empty(), empty(),
                                TASK_LOGON_INTERACTIVE_TOKEN, empty(), &second.p),
            S_OK);
  EXPECT_TRUE(names(L"\\Dorad\\Sub", TASK_ENUM_HIDDEN).empty());
  const auto in_root = names(L"\\", 0);
  ASSERT_EQ(in_root.size(), 2u);
  EXPECT_NE(in_root[0], in_root[1]);
  for (const std::wstring& name : in_root) {
    GUID guid{};
    EXPECT_EQ(CLSIDFromString(name.c_str(), &guid), S_OK) << plx::platform::to_utf8(name);
  }
  BSTR path = nullptr;
  ASSERT_EQ(first->get_Path(&path), S_OK);
  const std::wstring first_path(path);
  EXPECT_TRUE(first_path == L"\\" + in_root[0] || first_path == L"\\" + in_root[1]) << first_path.size();
  SysFreeString(path);
}

TEST_F(TaskScheduler, AFolderTakesOnlyAnSddlSecurityDescriptor) {
  struct folder_case {
    const char* label;
    const wchar_t* name;
    VARIANT sddl;
    HRESULT result;
  };
  VARIANT text = empty();
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(L"D:(A;;FA;;;BA)(A;;FR;;;AU)");
  VARIANT garbage = empty();
  garbage.vt = VT_BSTR;
  garbage.bstrVal = SysAllocString(L"not a descriptor");
  VARIANT number = empty();
  number.vt = VT_I4;
  number.lVal = 1;
  const folder_case cases[] = {
      {"None", L"Plain", empty(), S_OK},
      {"Sddl", L"Secured", text, S_OK},
      {"NotSddl", L"Garbled", garbage, E_INVALIDARG},
      {"NotText", L"Numbered", number, E_INVALIDARG},
  };
  for (const folder_case& c : cases) {
    com_ptr<ITaskFolder> folder;
    EXPECT_EQ(root_->CreateFolder(bstr(c.name).value, c.sddl, &folder.p), c.result) << c.label;
    com_ptr<ITaskFolder> opened;
    EXPECT_EQ(root_->GetFolder(bstr(c.name).value, &opened.p),
              c.result == S_OK ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        << c.label;
  }
  VariantClear(&text);
  VariantClear(&garbage);
}

// A boot trigger needs an elevated administrator; other tasks register as before.
class TaskSchedulerWithoutElevation : public TaskScheduler, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    profile_.user_is_admin = GetParam();
    profile_.elevated = false;
    TaskScheduler::SetUp();
  }
};

TEST_P(TaskSchedulerWithoutElevation, RefusesABootTrigger) {
  EXPECT_EQ(register_task(L"Boot", k_boot_xml, TASK_CREATE), E_ACCESSDENIED);
  EXPECT_EQ(register_task(L"Boot", k_boot_xml, TASK_VALIDATE_ONLY), S_OK);
  EXPECT_EQ(register_task(L"Plain", k_xml, TASK_CREATE), S_OK);
  EXPECT_EQ(names(L"\\", 0), std::vector<std::wstring>{L"Plain"});
}

INSTANTIATE_TEST_SUITE_P(Users, TaskSchedulerWithoutElevation, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FilteredAdministrator" : "StandardUser");
                         });

TEST_F(TaskScheduler, TheServiceMustBeConnected) {
  com_ptr<ITaskService> other;
  ASSERT_EQ(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_ALL, IID_ITaskService,
                             reinterpret_cast<void**>(&other.p)),
            S_OK);
  com_ptr<ITaskFolder> folder;
  EXPECT_EQ(other->GetFolder(bstr(L"\\").value, &folder.p), HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED));
  VARIANT server = empty();
  server.vt = VT_BSTR;
  server.bstrVal = SysAllocString(L"ELSEWHERE");
  EXPECT_EQ(other->Connect(server, empty(), empty(), empty()), HRESULT_FROM_WIN32(ERROR_BAD_NETPATH));
  VariantClear(&server);
  VARIANT_BOOL connected = VARIANT_TRUE;
  EXPECT_EQ(other->get_Connected(&connected), S_OK);
  EXPECT_EQ(connected, VARIANT_FALSE);
}

class TaskSchedulerOnXp : public plx::testing::machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 1, 2600); }
};

TEST_F(TaskSchedulerOnXp, TheClassIsNotRegistered) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_ALL, IID_ITaskService, &object),
            REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

}  // namespace
