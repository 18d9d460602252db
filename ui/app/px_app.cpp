// The application base: the default start-up and shut-down, the behaviour list, the overridable defaults,
// logging into the GUI loggers, the HTML window registry and the link opener.
#include "ui/app/px_app.h"

#include <algorithm>
#include <cstring>

#include "platform/htmlayout_imports/delay_load.h"
#include "ui/behaviors/access_keys.h"
#include "ui/behaviors/iacc_factory.h"
#include "ui/progress/progress_anim.h"
#include "ui/resources_urls/data_loader.h"

PxApp::PxApp(std::wstring engine_library_path) : engine_library_path_(std::move(engine_library_path)) {}

PxApp::~PxApp() = default;

BOOL PxApp::InitInstance() {
  if (!engine_library_path_.empty())
    LoadLibraryExW(engine_library_path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // The first call binds the engine's imports; a module or entry that cannot be found ends the process.
  try {
    HTMLayoutClassNameW();
  } catch (const plx::platform::delay_load_failure&) {
    MessageBoxW(nullptr, kPxEngineMissingText, nullptr, MB_ICONERROR);
    ExitProcess(kPxEngineMissingExitCode);
  }
  AddBehaviour(std::make_unique<accesskeys>());
  AddBehaviour(std::make_unique<PxBehav_IAccFactory>());
  AddBehaviour(std::make_unique<PxBehav_ProgressAnim>());
  ApplyMasterStyleSheet();
  return TRUE;
}

int PxApp::ExitInstance() {
  behaviours_.clear();
  return CWinApp::ExitInstance();
}

bool PxApp::OnPxCommand(PxHtm_Command*) { return false; }

std::wstring PxApp::GetCssFolder() { return {}; }

ConfigProvider* PxApp::GetConfigProvider() { return nullptr; }

bool PxApp::Reserved2(HL_VALUE* value) {
  if (value) *value = HL_VALUE{};
  return true;
}

bool PxApp::OnVpsCommand(PxHtm_Command*) { return false; }

int PxApp::SaveSetting(LPCWSTR, const void*, DWORD) { return -1; }

int PxApp::LoadSetting(LPCWSTR, void*, DWORD) { return -1; }

bool PxApp::IsScreenReaderActive() { return screen_reader_id != 0; }

bool PxApp::EvaluateCondition(const std::wstring&, HELEMENT element) {
  if (element) HTMLayout_UnuseElement(element);
  return true;
}

void PxApp::OnBindingsSaved() {}

bool PxApp::HasLocalizedLogo(int) { return false; }

std::wstring PxApp::GetProductName() { return {}; }

void PxApp::InvokeLater(std::function<void()> callable) { callable = nullptr; }

bool PxApp::IsTracked(const std::wstring&, const std::wstring&) { return false; }

int PxApp::LogRecord(const plx::ui::logs::GuiLogRecord& record) {
  if (!loggers.HasLogger() || !loggers.IsEnabled()) return 0;
  loggers.Post(new plx::ui::logs::GuiLogRecord(record));
  return 0;
}

int PxApp::Log(int level, const std::wstring& category, const std::wstring& text, const std::wstring& detail) {
  if (!loggers.HasLogger() || !loggers.IsEnabled()) return 0;
  auto* record = new plx::ui::logs::GuiLogRecord;
  record->kind = level;
  record->texts[0] = L"/" + category + L"/" + text;
  record->texts[1] = detail;
  loggers.Post(record);
  return 0;
}

void PxApp::TraceUiAction(const std::wstring&) {}

htmlayout::event_handler* PxApp::FindBehaviour(const char* name, HELEMENT element) {
  if (!name) return nullptr;
  for (const auto& behaviour : behaviours_)
    if (std::strcmp(behaviour->name, name) == 0) return element ? behaviour->instance(element) : behaviour.get();
  return nullptr;
}

void PxApp::AddBehaviour(std::unique_ptr<htmlayout::behavior> behaviour) {
  if (behaviour) behaviours_.push_back(std::move(behaviour));
}

PxApp* PxApp::Current() { return dynamic_cast<PxApp*>(AfxGetApp()); }
