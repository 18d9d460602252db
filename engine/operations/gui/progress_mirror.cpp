// The progress mirror: the process object listens to its own progress hub and copies every title,
// description and percentage change into values under HKEY_CLASSES_ROOT that other processes read, also
// while the setup shows no window. A failed write is logged by the registry layer and changes nothing else.
#include "engine/process/mervik_process.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_logging.h"

namespace plx::mervik {

namespace {

// repair_setup, update_setup, update_setup_packages, update_setup_and_vps, update_setup_packages_and_vps.
bool IsSetupUpdate(int operation) {
  return operation == 4 || operation == 8 || operation == 16 || operation == 19 || operation == 20;
}

void Mirror(const wchar_t* name, const wchar_t* text) {
  SetValueImpl(HKEY_CLASSES_ROOT, ProductPersistentStorageName().c_str(), name, text ? text : L"");
}

}  // namespace

void MervikProcess::SetTitle(ProgressCallback*, const wchar_t* text) { Mirror(L"MervikProgress_Title", text); }

void MervikProcess::SetDescription(ProgressCallback*, const wchar_t* text) {
  Mirror(L"MervikProgress_Description", text);
}

void MervikProcess::SetProgress(ProgressCallback*, std::int32_t first, std::int32_t second) {
  const bool setup_update = IsSetupUpdate(state_.operation);
  const wchar_t* syncer = setup_update ? L"MervikProgress_UpdateSetup_Syncer" : L"MervikProgress_Installation_Syncer";
  const wchar_t* main = setup_update ? L"MervikProgress_UpdateSetup_Main" : L"MervikProgress_Installation_Main";
  const wchar_t* key = ProductPersistentStorageName().c_str();
  SetValueImpl(HKEY_CLASSES_ROOT, key, syncer, static_cast<DWORD>(first));
  SetValueImpl(HKEY_CLASSES_ROOT, key, main, static_cast<DWORD>(second));
}

}  // namespace plx::mervik
