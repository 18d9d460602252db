// Peer program of the sync module's tests: a program that ends with ExitProcess in the middle of a
// configuration refresh. The module's main syncer refreshes on a thread of its own whose request callback
// never returns, holding the module's lock as an update does; once the callback runs, the program ends, and
// the exit destroys the module. Exits with 0 when the exit went through, 2 when the callback never ran (the
// exit hangs on the module's lock where the locks are taken during the unload).
#include <string>
#include <vector>

#include "framework/settings/src/property/settings.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "platform/windows.h"
#include "remote/corvil/sync/corvil_sync_module.h"
#include "settings/store_paths/store_paths.h"
#include "tools/sign/file_signer.h"

namespace {

HANDLE g_refreshing = nullptr;

std::int32_t Describe(void*, com::dorad::ipm::ClientParameters&) {
  SetEvent(g_refreshing);
  Sleep(INFINITE);
  return 0;
}

DWORD WINAPI Refresh(LPVOID module) {
  static_cast<plx::corvilsync::ICorvilSyncModule*>(module)->UpdateNow(true, false);
  return 0;
}

// The signed servers.def of the settings' servers store, naming the service.
void NameTheService() {
  const std::string text = "[servers]\r\nCorvilUrl=corvil.dorad.test\r\n";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  plx::sign::sign_request request;
  request.kinds = {4};
  plx::sign::sign_bytes(bytes, request);
  const std::wstring path = plx::settings::AcquireSettingsModule()->GetStorePaths().ServersDefPath();
  CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int, wchar_t**) {
  NameTheService();
  g_refreshing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const std::shared_ptr<plx::corvilsync::ICorvilSyncModule> module =
      plx::corvilsync::detail::AcquireCorvilSyncModule();
  CreateDirectoryW(L"C:\\Setup", nullptr);
  module->InitMainSyncer(L"corvil.dorad.test", L"C:\\Setup\\config.def", nullptr, &Describe, nullptr, nullptr,
                         nullptr, 0);
  HANDLE thread = CreateThread(nullptr, 0, &Refresh, module.get(), 0, nullptr);
  const bool refreshing = WaitForSingleObject(g_refreshing, 60000) == WAIT_OBJECT_0;
  CloseHandle(thread);
  ExitProcess(refreshing ? 0 : 2);
}
