// Peer program for a person's look: toaster_peer — two toasters of the toaster tests, stacked by a toaster
// manager beside the machine's taskbar, slide in and stay (display seconds 0), each a pale card with its id,
// until both windows are gone; then it ends with 0. Needs "ui_test_pages.dll" (the test toaster's template)
// in C:\Windows\System32 of the machine. A person runs it, then `machine screenshot shot.png`.
#include <memory>

#include "platform/windows.h"
#include "ui/common/popups/toaster_manager.h"
#include "ui/tests/toasters/test_toaster.h"

int wmain(int, wchar_t**) {
  const HMODULE pages = LoadLibraryExW(L"C:\\Windows\\System32\\ui_test_pages.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!pages) return 102;
  AfxSetResourceHandle(pages);
  int result = 0;
  {
    plx::common_ui::popups::ToasterManager manager;
    const auto factory = std::make_shared<plx::ui_testing::TestToasterFactory>(&manager, SIZE{260, 90});
    plx::common_ui::popups::ToasterParams params = plx::common_ui::popups::ToasterParams::InitDefaults(1, 0);
    params.factory = factory;
    for (const wchar_t* id : {L"first", L"second"}) {
      params.id = id;
      if (!manager.DoToasterMessage(params)) result = 103;
    }
    for (const auto& toaster : factory->made()) toaster->Show(400, 0, 400, 6);
    MSG msg{};
    const auto any_shown = [&] {
      for (const auto& toaster : factory->made()) {
        if (toaster->GetSafeHwnd()) return true;
      }
      return false;
    };
    while (result == 0 && any_shown() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    manager.DestroyAll();
    factory->DestroyWindows();
    factory->Forget();
  }
  FreeLibrary(pages);
  return result;
}
