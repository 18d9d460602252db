// The desktop shell's automation objects: nothing without COM or without a running explorer.exe; with one,
// the chain from the shell windows to ShellExecute, which starts the program as the shell's child.
#include <string>

#include <gtest/gtest.h>

#include "platform/shell/shell_objects.h"
#include "platform/processes/tests/process_test_support.h"

namespace {

using plx::testing::k_installed_peer;

class ShellObjects : public plx::testing::waiting_peer_test {
 protected:
  void SetUp() override {
    waiting_peer_test::SetUp();
    plx::testing::install_peer(machine().host_c("Windows/explorer.exe"));
  }
};

IShellDispatch2* application_of(IShellWindows* windows) {
  VARIANT location{}, root{};
  VariantInit(&location);
  VariantInit(&root);
  location.vt = VT_I4;
  LONG hwnd = 0;
  IDispatch* desktop = nullptr;
  if (windows->FindWindowSW(&location, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop) != S_OK) return nullptr;
  IServiceProvider* provider = nullptr;
  EXPECT_EQ(desktop->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)), S_OK);
  desktop->Release();
  IShellBrowser* browser = nullptr;
  EXPECT_EQ(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, reinterpret_cast<void**>(&browser)), S_OK);
  provider->Release();
  IShellView* view = nullptr;
  EXPECT_EQ(browser->QueryActiveShellView(&view), S_OK);
  browser->Release();
  IDispatch* background = nullptr;
  EXPECT_EQ(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(&background)), S_OK);
  view->Release();
  IShellFolderViewDual* folder = nullptr;
  EXPECT_EQ(background->QueryInterface(IID_IShellFolderViewDual, reinterpret_cast<void**>(&folder)), S_OK);
  background->Release();
  IDispatch* application = nullptr;
  EXPECT_EQ(folder->get_Application(&application), S_OK);
  folder->Release();
  IShellDispatch2* shell = nullptr;
  EXPECT_EQ(application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(&shell)), S_OK);
  application->Release();
  return shell;
}

TEST_F(ShellObjects, TheChainReachesTheShellsShellExecute) {
  IShellWindows* windows = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                             reinterpret_cast<void**>(&windows)),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                             reinterpret_cast<void**>(&windows)),
            S_OK);
  EXPECT_EQ(application_of(windows), nullptr) << "no shell runs yet";

  std::wstring line = L"\"C:\\Windows\\explorer.exe\" wait";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION shell_process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &shell_process));
  IShellDispatch2* shell = application_of(windows);
  ASSERT_NE(shell, nullptr);
  VARIANT parameters{}, none{};
  VariantInit(&none);
  parameters.vt = VT_BSTR;
  parameters.bstrVal = SysAllocString(L"wait");
  BSTR file = SysAllocString(k_installed_peer);
  EXPECT_EQ(shell->ShellExecute(file, parameters, none, none, none), S_OK);
  VARIANT verb{};
  verb.vt = VT_BSTR;
  verb.bstrVal = SysAllocString(L"print");
  EXPECT_EQ(shell->ShellExecute(file, parameters, none, verb, none), E_NOTIMPL);
  VariantClear(&verb);
  VariantClear(&parameters);
  SysFreeString(file);
  shell->Release();
  windows->Release();
  CoUninitialize();

  // The started program is the shell's child.
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  DWORD child = 0;
  for (BOOL more = Process32FirstW(snapshot, &e); more; more = Process32NextW(snapshot, &e)) {
    if (std::wstring(e.szExeFile) == L"peer.exe" && e.th32ParentProcessID == shell_process.dwProcessId) {
      child = e.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  ASSERT_NE(child, 0u);
  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child);
  TerminateProcess(h, 0);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  stop(shell_process);
}

}  // namespace
