// The engine's one connection to the product's running antivirus service: one process-wide, reference-counted
// object that waits until the service is ready, keeps the product's property library loaded, binds the
// service's client library "PxsmRpch.dll" from the program folder, and, as a listener of the progress hub,
// reports the run's progress as the status of the service task that started it (the service's reply 42011
// cancels the hub).
//
// Threading: Create and Release from any thread (one process-wide recursive lock, held during the wait for
// the service). The listener operations run on whatever thread reports progress (under the hub's lock);
// SetCurrentTask and ReportTaskFinished on the operation's thread; they take no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/progress/progress_interface.h"
#include "platform/base/types.h"

namespace plx::services {

class DoradConnector : public mervik::ProgressInterface {
 public:
  // The entry points' C signatures.
  using CreateBindingFn = BOOL (*)(const wchar_t* host);
  using DestroyBindingFn = void (*)();
  using DisableSelfDefenseFn = void (*)(std::uint32_t value);
  using RefreshGlobalStateFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
  using StartShieldsFn = void (*)();
  // Fills the caller's string (both sides built here share the standard string's layout).
  using GetUrlParamsFn = std::uint32_t (*)(std::wstring* output);

  ~DoradConnector() override;
  DoradConnector(const DoradConnector&) = delete;
  DoradConnector& operator=(const DoradConnector&) = delete;

  // The process-wide connector, made or upgraded to `level` (1: the shared object only; 2: the service is
  // ready, the property library and the task channel; 3: also the client library and its binding), with one
  // more reference; null when it cannot connect. A failed upgrade leaves an existing connector as it was.
  static DoradConnector* Create(const std::wstring& program_folder, const std::wstring& data_folder, int level);

  // Drops one reference of the process-wide connector; the last one destroys it. False when there was none
  // (so a holder may call it through its pointer after the connector went).
  static bool Release();

  // Asks the service to refresh its global state (1, 0, 0); true when bound and the answer is not negative.
  bool RefreshGlobalState();

  // Starts the shutdown blocker beside the running executable with "notify_ui <mode> <flags>" so that the
  // product's UI refreshes itself: under a service account once in each user session with that user's token,
  // else in this session; each start is waited for at most 10 seconds. Throws nothing.
  void RefreshUi(int mode, std::uint32_t flags);

  // Remembers the service task (0: none) and its stage, then reports the status.
  void SetCurrentTask(std::int32_t task_id, std::int32_t stage, std::int32_t stage_count);
  // Sends the status: the text bears the step percent's "[n%] | " prefix unless `plain` or the step percent
  // is 0. The service's cancel reply cancels `progress` when given.
  void ReportTaskProgress(mervik::ProgressCallback* progress, bool plain);
  // Sends the final status: 100, 100 and finished, with `text`.
  void ReportTaskFinished(const std::wstring& text);

  // The bound entry points, empty unless bound and exported. Each holds only the entry point, so it may be
  // called after the connector was released while the library stays loaded.
  using DataEntry = std::function<std::uint32_t(std::wstring& output)>;
  DataEntry GetDataEntry();
  using SelfDefenseEntry = std::function<std::uint32_t(std::uint32_t argument)>;
  SelfDefenseEntry GetSelfDefenseEntry();
  using StartShieldsEntry = std::function<void()>;
  StartShieldsEntry GetStartShieldsEntry();

  // The progress hub's notifications: the description and the percentages are forwarded.
  void SetTitle(mervik::ProgressCallback* progress, const wchar_t* text) override;
  void SetDescription(mervik::ProgressCallback* progress, const wchar_t* text) override;
  void SetProgress(mervik::ProgressCallback* progress, std::int32_t step_percent, std::int32_t main_percent) override;
  void ShowProgress(mervik::ProgressCallback* progress, bool show) override;
  void SetIndeterminate(mervik::ProgressCallback* progress, bool indeterminate, std::int32_t value) override;
  void EnableCancel(mervik::ProgressCallback* progress, bool enable) override;
  void Notify(std::int32_t value) override;

 private:
  DoradConnector() = default;

  // One library of the program folder that the connector may have loaded itself.
  struct Library {
    std::wstring path;
    HMODULE handle = nullptr;
    bool loaded_here = false;
  };

  // Steps of Create for an existing or new connector; false (logged) on failure.
  bool Connect(const std::wstring& program_folder, const std::wstring& data_folder, int level);
  void WaitForService();
  bool Load(Library& library, const wchar_t* name);
  void Free(Library& library);
  bool BindClientLibrary();

  std::wstring program_folder_;
  std::wstring data_folder_;
  bool loader_present_ = false;
  std::uint32_t task_id_ = 0;
  std::uint32_t stage_count_ = 1;
  std::uint32_t stage_ = 1;
  std::uint32_t step_percent_ = 0;
  std::uint32_t main_percent_ = 0;
  std::wstring task_text_;
  bool channel_reference_ = false;
  Library rpc_library_;
  bool bound_ = false;
  CreateBindingFn create_binding_ = nullptr;
  DestroyBindingFn destroy_binding_ = nullptr;
  DisableSelfDefenseFn disable_self_defense_ = nullptr;
  RefreshGlobalStateFn refresh_global_state_ = nullptr;
  StartShieldsFn start_shields_ = nullptr;
  GetUrlParamsFn get_url_params_ = nullptr;
  Library property_library_;
};

}  // namespace plx::services
