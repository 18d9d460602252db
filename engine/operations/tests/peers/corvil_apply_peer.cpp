// Fetches a new config.def and config.ini for C:\P\setup through the fake sync module and moves them into
// place at once; exits 0 when the fetch succeeded.
#include <memory>

#include "engine/operations/config/corvil_sync_binding.h"
#include "engine/operations/tests/fake_corvil_sync.h"
#include "engine/operations/tests/peers/corvil_apply_files.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/state/mervik_state.h"
#include "offers/local_storage.h"

int wmain(int, wchar_t**) {
  plx::mervik::MervikState state;
  state.InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
  LocalStorage store;
  auto sync = std::make_shared<plx::mervik::testing::FakeCorvilSync>();
  sync->fetched_definitions = plx::mervik::testing::kNewDefinitions;
  sync->fetched_local = plx::mervik::testing::kNewLocal;
  plx::mervik::SetCorvilSyncModuleForTests(sync);
  const auto downloader = plx::mervik::CorvilDownloader::Create(state, &store, nullptr);
  if (!downloader->Download(false)) return 1;
  downloader->Apply();
  return 0;
}
