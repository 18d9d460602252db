#include "engine/gui/gui_globals.h"

#include <utility>

namespace plx::mervik {

namespace {

LocalStorage* g_setup_data = nullptr;
HINSTANCE g_module = nullptr;
CWinThread* g_thread = nullptr;
ISetupGuiApplication* g_application = nullptr;

std::wstring& Path() {
  static std::wstring path;
  return path;
}

}  // namespace

LocalStorage* SharedSetupData() { return g_setup_data; }
void PublishSetupData(LocalStorage* storage) { g_setup_data = storage; }

HINSTANCE SharedModuleInstance() { return g_module; }
void PublishModuleInstance(HINSTANCE module) { g_module = module; }

CWinThread* GuiApplicationThread() { return g_thread; }
ISetupGuiApplication* GuiApplication() { return g_application; }
void PublishGuiApplication(CWinThread* thread, ISetupGuiApplication* application) {
  g_thread = thread;
  g_application = application;
}

const std::wstring& HtmlayoutPath() { return Path(); }
void PublishHtmlayoutPath(std::wstring path) { Path() = std::move(path); }

}  // namespace plx::mervik
