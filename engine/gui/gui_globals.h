// The process-wide state of the setup GUI that the engine side publishes and the GUI thread reads: the shared
// setup data, the engine module's instance (whose resources hold the pages and strings), the running GUI
// application and the full path of the HTML engine library the GUI thread loads.
//
// Threading: written only by the host on the engine thread, before the GUI thread starts (start event) or
// after it has ended (thread wait); read from any thread without a lock.
#pragma once

#include <string>

#include "platform/base/types.h"

class LocalStorage;
class CWinThread;

namespace plx::mervik {

class ISetupGuiApplication;

LocalStorage* SharedSetupData();
void PublishSetupData(LocalStorage* storage);

HINSTANCE SharedModuleInstance();
void PublishModuleInstance(HINSTANCE module);

// The running GUI application (its framework thread object and its view), null while none runs.
CWinThread* GuiApplicationThread();
ISetupGuiApplication* GuiApplication();
void PublishGuiApplication(CWinThread* thread, ISetupGuiApplication* application);

// Empty while the GUI is stopped.
const std::wstring& HtmlayoutPath();
void PublishHtmlayoutPath(std::wstring path);

}  // namespace plx::mervik
