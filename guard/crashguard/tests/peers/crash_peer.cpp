// A program that installs the crash guard as the host does and then does as told:
//   crash_peer <dump folder> <flags, hex> <maximum dumps> write0|twothreads|manual|throws|uncaught|secondcopy
// write0 writes to address zero, twothreads faults in two threads at once, manual writes a manual dump and
// ends with 0, throws throws and catches a std::runtime_error and a std::bad_alloc (0 when both were caught),
// uncaught leaves a std::runtime_error uncaught; secondcopy <library> loads a library carrying its own copy of the
// crash guard (tests/modules/second_copy.cpp), installs it (2 expected), writes a manual dump through it and
// uninstalls it, then writes to address zero (20 + the step ends the program when a step answers otherwise);
// for the process watcher (which the flags 0x004 and 0x010 start), until killed: deadlock [<child program>]
// starts the child when given, then stops a thread inside a tracked wait; awaitbusy stops a thread inside a
// tracked wait for a thread that keeps running; hang shows a window, posts it a message and stops taking
// messages. The dump-created callback appends "dump created" to "marker.txt" in the dump folder. Built a
// second time with PLX_CRASH_PEER_IN_SERVICE, the program exports "IsRunningInsideDoradService".
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "guard/crashguard/global_module_holder.h"
#include "platform/windows.h"

#if defined(PLX_CRASH_PEER_IN_SERVICE)
// What the product service's executable exports; the watcher only asks whether it is there.
extern "C" int IsRunningInsideDoradService() { return 1; }
PLX_EXPORT("IsRunningInsideDoradService", IsRunningInsideDoradService);
#endif

namespace {

std::wstring g_folder;
HANDLE g_start = nullptr;

void Mark() {
  HANDLE file = CreateFileW((g_folder + L"\\marker.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  const char text[] = "dump created\n";
  DWORD written = 0;
  WriteFile(file, text, sizeof text - 1, &written, nullptr);
  CloseHandle(file);
}

HANDLE g_never = nullptr;

// A thread stopped inside a tracked wait (for the thread `awaited`, when not 0).
struct TrackedWait {
  plx::crashguard::ICrashGuardModule* module;
  DWORD awaited;
};

DWORD WINAPI StopInTrackedWait(LPVOID context) {
  const auto* wait = static_cast<TrackedWait*>(context);
  wait->module->TrackThreadWait(true, 0);
  if (wait->awaited) wait->module->TrackThreadWaitFor(true, wait->awaited, 0);
  WaitForSingleObject(g_never, INFINITE);
  return 0;
}

DWORD WINAPI KeepRunning(LPVOID) {
  volatile unsigned sink = 0;
  for (;;) sink = sink + 1;
}

void StartChild(const wchar_t* program) {
  std::wstring line = std::wstring(L"\"") + program + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

DWORD WINAPI FaultWhenStarted(LPVOID module) {
  WaitForSingleObject(g_start, INFINITE);
  static_cast<plx::crashguard::ICrashGuardModule*>(module)->Crash();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  static plx::crashguard::GlobalModuleHolder holder;
  const std::shared_ptr<plx::crashguard::CrashGuardModule> module = holder.module();
  g_folder = argv[1];
  module->DisableSettings();
  module->SetFullDumpFraction(0);
  const DWORD installed = module->Install(g_folder, static_cast<std::uint32_t>(std::wcstoul(argv[2], nullptr, 16)),
                                          static_cast<std::int32_t>(std::wcstol(argv[3], nullptr, 10)));
  if (installed > 1) return 100 + static_cast<int>(installed);
  static std::unique_ptr<plx::crashguard::CrashGuardCallback> connection = module->ConnectDumpCreated(&Mark);
  const std::wstring action = argv[4];
  if (action == L"write0") module->Crash();
  if (action == L"twothreads") {
    g_start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CreateThread(nullptr, 0, FaultWhenStarted, module.get(), 0, nullptr);
    CreateThread(nullptr, 0, FaultWhenStarted, module.get(), 0, nullptr);
    Sleep(50);
    SetEvent(g_start);
    Sleep(INFINITE);
  }
  if (action == L"throws") {
    int caught = 0;
    try {
      throw std::runtime_error("not dumped");
    } catch (const std::runtime_error&) {
      ++caught;
    }
    try {
      throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
      ++caught;
    }
    return caught == 2 ? 0 : 4;
  }
  if (action == L"uncaught") throw std::runtime_error("uncaught");
  if (action == L"secondcopy" && argc > 5) {
    HMODULE library = LoadLibraryW(argv[5]);
    if (!library) return 20;
    const auto install = reinterpret_cast<std::int32_t (*)(const wchar_t*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "SecondCopyInstall")));
    const auto dump = reinterpret_cast<std::int32_t (*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, "SecondCopyWriteDump")));
    const auto uninstall = reinterpret_cast<std::int32_t (*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, "SecondCopyUninstall")));
    if (!install || !dump || !uninstall) return 21;
    if (install(g_folder.c_str()) != 2) return 22;
    if (dump() != 0) return 23;
    if (uninstall() != 1) return 24;
    module->Crash();  // the first copy's hooks are still in place
  }
  if (action == L"deadlock" || action == L"awaitbusy") {
    g_never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (action == L"deadlock" && argc > 5) StartChild(argv[5]);
    static TrackedWait wait{module.get(), 0};
    if (action == L"awaitbusy") CreateThread(nullptr, 0, KeepRunning, nullptr, 0, &wait.awaited);
    CreateThread(nullptr, 0, StopInTrackedWait, &wait, 0, nullptr);
    Sleep(INFINITE);
  }
  if (action == L"hang") {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"Plx.CrashPeer";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, L"Plx.CrashPeer", L"crash peer", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!window) return 5;
    PostMessageW(window, WM_USER, 0, 0);
    Sleep(INFINITE);  // takes no more messages
  }
  if (action == L"manual") return static_cast<int>(module->WriteDump(nullptr, nullptr, nullptr, 0, false));
  return 3;
}
