// The object that performs one setup run. `Run` reads the command line into the run state, logs the
// machine, creates the run's services (`Init`), checks administrator rights, the self-protection trust and
// the single-instance lock, finds the installed product and ends with `Shutdown` and the queued programs.
// Everything the install scripts, the GUI and the package engine need from the run reaches them through the
// six interfaces below, handed out as pointers to the bases of this one object. It also publishes the
// install-script symbols (ExpandSymbols), answers the run's one edition rule, and loads, saves, logs and
// backs up the setup state (setup.ini in the setup folder, with its registry copy).
//
// Slots that belong to the setup operations log that they are not available yet and answer failure.
//
// Threading: Run, Init and Shutdown on the thread that called MervikRun; the GUI thread calls the
// interfaces while the run waits for the GUI or the operation runs. One lock keeps the GUI's changes of the
// selection maps and options apart from the operation's reads of them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <json/json.h>

#include "engine/gui/setup_gui_notify.h"
#include "engine/gui/setup_gui_wizard.h"
#include "engine/process/groups/action_collection.h"
#include "engine/process/groups/group_definitions.h"
#include "engine/progress/progress_interface.h"
#include "engine/state/condition_callbacks.h"
#include "engine/state/mervik_state.h"
#include "engine/state/pkg_engine_callbacks.h"
#include "packages/engine/pkg_engine.h"
#include "packages/setup_state/identity/setup_languages.h"
#include "packages/setup_state/state.h"
#include "platform/base/types.h"

class LocalStorage;
class MervikStats;

namespace System {
class LaunchQueue;
}  // namespace System

namespace plx::downloader {
class DldWrapper;
class HttpBase;
}  // namespace plx::downloader
namespace plx::tolbin {
class tolbin_json_reporter_ex;
}  // namespace plx::tolbin
class EventRouting;
namespace plx::event_routing {
namespace rpc {
class IModule;
class IRpcEndpoint;
}  // namespace rpc
}  // namespace plx::event_routing

namespace plx::mervik {

struct ActionRecord;
class CorvilDownloader;
class ProgressCallback;
class ShutdownBlockReason;

class MervikProcess : public IConditionCallback,
                      public IActionCallback,
                      public ISetupGuiWizard,
                      public ISetupGuiNotify,
                      public IPkgEngine,
                      public ProgressInterface {
 public:
  MervikProcess();
  ~MervikProcess() override;
  MervikProcess(const MervikProcess&) = delete;
  MervikProcess& operator=(const MervikProcess&) = delete;

  // One whole setup run for `command_line` (null: none); the process's exit code.
  std::uint32_t Run(HMODULE module, const wchar_t* command_line);
  // The run's services: 0, or 8 (after Shutdown) when one could not be created.
  std::uint32_t Init();
  // Frees the run's services and restarts the machine, or leaves "Reboot.txt" for the self-extracting
  // installer, when a restart is needed and the local storage allows it.
  void Shutdown();

  // The setup-language record for `language_id`, among the local storage's allowed languages.
  const SetupLanguage* FindSetupLanguage(std::uint16_t language_id);
  // Schedules the files of an old program generation (build 1995 or lower) for deletion at the next
  // restart; false when the installed program is newer.
  bool ScheduleObsoleteFilesRemoval();

  // Finds the installed product, repairing its setup.ini and guessing what is missing; with
  // `prepare_engine`, also prepares the package engine. True when a product is installed.
  bool DetectInstalledDorad(bool prepare_engine);
  // The result table of an update for the run's `status_code`: the error, or the updated definitions or
  // program with their versions, the total and download times, the downloads and the last servers
  // (docs/formats/update-result-table.md), in the GUI host's setup strings. It takes over (and sets to 0) the
  // figures of a setup-update stage that Stats.ini holds, adding its duration to the download wrapper's end
  // tick.
  std::wstring BuildComponentsTable(int status_code);

  // Redefines every install-script symbol besides the path symbols in the run state's table: editions,
  // the versions of the requested `parts` the package engine knows, the product's names and keys, the
  // language, the reduced command line "%CMD_PARAMS%" and the data files of the container folder. Throws
  // nothing: what cannot be read is left out (data files are logged).
  void ExpandSymbols(const std::set<std::wstring>& parts);

  // The run state's edition when set, else the setup state's new edition, real edition and edition, the
  // first that is not -1 (the last one in any case).
  std::int32_t GetEffectiveEdition() const;
  // The setup state's real edition, or its edition when that is -1.
  std::int32_t GetInstalledEdition() const;

  // Reads setup.ini of "%SETUPPATH%" into the setup state; its "Debug" flag sends debug lines to the log
  // file before the state is logged. False, logged, when it cannot be read.
  bool LoadProductState();
  // With `persistent_only` the persistent identity alone, else setup.ini followed by its registry copy
  // (also after a failed save). False, logged with the system error, when the save failed.
  bool SaveProductState(bool persistent_only);
  // Writes `next` as a staged copy beside setup.ini and adds its move over setup.ini to the run's file
  // transaction, so that the commit puts the state in place with the files (and a boot after a commit cut
  // short takes both back). False, logged, when the copy cannot be written: the state is then saved after
  // the commit as before.
  bool StageProductState(SetupIni& next);
  // After a commit that carried the staged state: the state logged and its registry copy made.
  void ProductStateCommitted();
  // The registry copy of a complete state's setup.ini; false, silently, for an incomplete state.
  bool BackupSetupIni();
  // setup.ini from the registry copy, for an incomplete state only; false, silently, for a complete one.
  bool RestoreSetupIni();
  // The state at level info (the parts' groups and the texts that identify the download at debug); `brief`
  // stops after the persistent identity.
  void LogProductState(bool brief);

  // The command line, the processor, Windows, the setup's bitness, the memory, every fixed disk and RAM disk
  // and the versions of the running modules, at level info; what cannot be read drops its line.
  void LogSystemInfo(const std::wstring& command_line);
  // The run's log file in the persistent data folder's "Logs" by start mode, recorded as "SetupLog" under the
  // product's key, and the process logger's history, file and flush levels.
  void PrepareLogFiles();
  // Removes the acquired company's antivirus through its own uninstaller and waits for it to go. True when
  // none is installed or it is gone; throws what starting the uninstaller throws.
  bool RemoveKestrinProduct();

  // Install groups and actions. Per part (ordered by name, "Vusk2" never evaluated) of the run's group
  // definitions: the six group maps of the run state (hidden, excluded, selected, initial selection,
  // enabled, indented) copied to the local storage for the GUI, then the actions that carry out the final
  // selection. Results are 0 or 0xA10C for definitions without the part (or none at all, or no parts).
  std::uint32_t InitAllGroups(const std::set<std::wstring>& parts, bool keep_selection);
  std::uint32_t InitGroups(const std::wstring& part, bool keep_selection);
  // At most eight passes over the part's groups until the selection settles; `changed_group` goes last.
  void EvaluateGroupDependencies(const std::wstring& part, const std::wstring& changed_group);
  void EvaluateEnabledFlags(const std::wstring& part);
  void EvaluateIndentedFlags(const std::wstring& part);
  // Collects the uninstall actions of removed groups and the install actions of added (in `changed_parts`:
  // every selected) groups; `regular_only` keeps only Regularly group and file install actions.
  std::uint32_t InitAllActions(const std::set<std::wstring>& parts, const std::set<std::wstring>& changed_parts,
                               ActionCollection& uninstall, ActionCollection& install, bool regular_only);
  std::uint32_t InitActions(const std::wstring& part, bool changed, ActionCollection& uninstall,
                            ActionCollection& install, bool regular_only);
  // Removes every later action equal to an earlier one (neither with a post-condition); the number removed.
  std::size_t RemoveDuplicateActions(ActionCollection& actions);
  // Sets the parts' expand-symbol aliases whose condition holds as symbols of the run state.
  void ResolveExpandSymbolAliases(const std::set<std::wstring>& parts);
  // Records the selection and the edition in the setup state, runs the install and then the uninstall
  // actions with progress, cancellation (0xA104) and the self-protection driver told around service
  // actions, and merges the deferred actions into "CompleteUpdate.xml". 0, 0xA104 or the failing important
  // action's result (an exception counts as a failure: an error's code, 574 for any other).
  std::uint32_t PerformUpdate(const std::set<std::wstring>& parts, ActionCollection& uninstall,
                              ActionCollection& install);
  // Null until the group definitions are read.
  GroupDefinitions* group_definitions() { return group_definitions_.get(); }
  void SetGroupDefinitions(std::unique_ptr<GroupDefinitions> definitions) {
    group_definitions_ = std::move(definitions);
  }
  bool group_reboot() const { return group_reboot_; }

  // The end of the run, under the lock: saves the run state and the USN cache, then by the result the
  // product state; tells the product's service, tool service and UI of a program update, reports the task
  // of a session to the service and asks the UI to show the result. The final result (`result` itself).
  std::uint32_t EndOfRun(std::uint32_t result);
  // The run's event-routing transport and its primary endpoint (none: the program-updated event is skipped).
  void SetRpcTransport(std::shared_ptr<event_routing::rpc::IModule> transport,
                       std::shared_ptr<event_routing::rpc::IRpcEndpoint> primary);
  // What the operation leaves for the end of the run: the task's result text and the operation summary.
  void set_result_text(std::wstring text) { result_text_ = std::move(text); }
  void set_operation_summary(Json::Value summary) { operation_summary_ = std::move(summary); }

  // The one setup flow of the run's start mode and operation, with the outcome mapping (3 done: 0, 2
  // cancelled: 0xA104, else the error code the flow left), the programs it queues, then the "Sfx" folder's
  // deletion at the next restart after a self-extracting start and the GUI host's release. The run's result.
  std::uint32_t DispatchOperation();
  // Slots of the setup operations: the update check and the deferred update fail with 50.
  virtual int CheckForUpdates();
  virtual std::uint32_t PerformCompleteUpdate();
  // Preparation before the operation: the installed product, the forbidden command lines, the latest
  // descriptions of a self-extracting start, the engine initialisation, the GUI host and its start, and the
  // gates of a self-extracting start (clear modes, internal builds on SecureBoot, an installed next-generation
  // product, a pending restart, downgrades, the setup update first). Nothing: go on to the dispatch; a value:
  // a gate ended the run with that result.
  std::optional<std::uint32_t> PrepareOperation();
  // The product was installed when the preparation began.
  bool installed_at_start() const { return installed_at_start_; }
  // The GUI host the preparation acquired (null without one) and whether it started the GUI.
  GuiWizard* gui() { return gui_; }
  bool gui_started() const { return gui_started_; }
  // Prepares the local storage before the GUI is acquired with it (engine/operations/config/initialize.cpp):
  // folders, editions, identity, install type, part versions, component trees, the configuration, the offers,
  // the compatibility checker and the event translator. True; what the configuration or the offers raise
  // propagates, leaving what was stored before.
  virtual bool Initialize(HMODULE module);
  // The clear tool's one-time Safe Mode boot (engine/operations/removal/clear_boot_entry.cpp): the boot entry copied
  // from the current one with "safeboot" network as the next boot (true when the editor named the new entry;
  // otherwise nothing is set and the RunOnce value is removed again), its removal, and the signed copy of the
  // parent program registered as the "*" RunOnce value (true when written) and removed again.
  virtual bool BootEntryClearCreate();
  virtual void BootEntryClearDelete();
  virtual bool RunOnceClearAdd();
  virtual void RunOnceClearRemove();

  MervikState& state() { return state_; }
  State& setup_state() { return setup_state_; }
  // Null until the package engine is created.
  PkgEngine* pkg_engine() { return pkg_engine_.get(); }
  // The run's package engine over its run state (replacing any earlier one).
  PkgEngine& CreatePkgEngine();
  // Null outside Init..Shutdown (or when its allocation failed).
  LocalStorage* local_storage() { return local_storage_.get(); }
  ProgressCallback* progress() { return progress_.get(); }
  const std::shared_ptr<plx::downloader::DldWrapper>& download_wrapper() const { return download_wrapper_; }
  const std::shared_ptr<MervikStats>& statistics() const { return statistics_; }
  const std::shared_ptr<plx::tolbin::tolbin_json_reporter_ex>& telemetry() const { return telemetry_; }
  // The installed product's state has too few components to be merged by a repair or an update.
  bool few_components() const { return few_components_; }
  // The programs the run starts after Shutdown (a program queued with the wait flag gives the exit code);
  // null outside Run.
  System::LaunchQueue* launch_queue() { return launch_queue_; }
  std::uint32_t error_code() const { return error_code_; }
  void set_error_code(std::uint32_t code) { error_code_ = code; }

  // Configuration loading (engine/operations/). Reads config.def and config.ini of the run's start mode into
  // the local storage, fetching them through the remote configuration where the start mode or an edition
  // change asks for it, and resolves the language. Throws plx::exceptions::error "Error reading '{}'!" for
  // a config.def that cannot be read.
  void LoadConfig(std::int32_t target_edition);
  // The remote-configuration files fetched for this run (null when none); the file commit applies and
  // releases them.
  const std::shared_ptr<CorvilDownloader>& corvil_downloader() const { return corvil_downloader_; }
  void SetCorvilDownloader(std::shared_ptr<CorvilDownloader> downloader) { corvil_downloader_ = std::move(downloader); }

  // Initialisation, offers, component maps and package selection (engine/operations/).
  // The offer manager of the local storage, its tool (signed only) and the three partner products; the
  // remote-offer state of an installed product. `module` is the engine module, beside which a tool may lie.
  void LoadOffers(HMODULE module);
  // The business console's configuration and public key of the command line into "%TEMPPATH%".
  void ExportKccConfig();
  // Whether the installed product shows the offered browser or its welcome page after the installation.
  void ApplyShowOptions();
  // The shipped components of `part` that this machine and edition install.
  ObjectMap BuildComponentMap(const std::wstring& part);
  // One map of the packages to process per part of `parts` (in their order): the product definition's
  // selection where it can select the part's packages, else the shipped components.
  void BuildPartSelection(const std::set<std::wstring>& parts, SelectionMap& selection);
  // The copy of the setup binaries (engine/operations/update/copy_setup_binaries.cpp): the install actions of the
  // "setup" part alone with the progress muted, after bringing its packages up to date when `part_source` is
  // PkgEngine::ModeLatest (ModeInstalled: only the actions). `merge` keeps the stored selection of the part;
  // `caller` is not used. 0 or the first failing step's error; the package engine's part source is restored.
  std::uint32_t CopySetupBinaries(int part_source, bool merge, MervikProcess* caller);
  // The real edition of the setup state, else its edition, as the initialisation found it (-1 before).
  std::int32_t current_edition() const { return current_edition_; }
  // The target product code of this install process (a plx::branding::Product value), -1 when none; the
  // pre-uninstallation event reports it.
  std::int32_t TargetProductCode = -1;

  // Hand-off to a new setup and the complete update (engine/operations/update/new_setup.cpp, complete_update.cpp).
  // Appends to `install` the extraction of the new setup binaries of this platform into
  // "%SETUPPATH%\New_%VER_SETUP_HEX%" and their commit: all eight actions, true, or none when the actions
  // factory cannot make one (logged), false. Sets "%VER_SETUP_HEX%" and the third progress text.
  bool RunNewSetup(ActionCollection& install);
  // Appends one extract-file action (order 1000) of `component` with `file` as source and `destination`
  // (empty: `file`) as destination; raises the factory's error when it cannot make one.
  void AddExtractFileAction(ActionCollection& install, const std::wstring& component, const std::wstring& file,
                            const std::wstring& destination = L"");
  // Replaces the given (non-null) ones of the process's three progress texts; always 0.
  std::int32_t AcsSetProgressTexts(const wchar_t* first, const wchar_t* second, const wchar_t* third);
  const std::wstring& progress_text(int index) const { return progress_texts_[index]; }

 private:
  std::wstring progress_texts_[3];

 public:

  // Temporary files, launcher records and the commit's remote configuration (engine/operations/).
  // Deletes the ".tmp" files earlier transactions left below the program folder (with `restricted`, only
  // those older than seven days), keeping those a pending operation still needs; never fails.
  void DeleteOldTempFiles(bool restricted);
  // Records the chain of the engine's ancestors and the first of them that is neither a system process nor
  // a signed program of the product (the original launcher) in the settings.
  void RecordInstallTree();
  // Lower-cases `name` in place; true for the names of system processes and browsers.
  static bool IsParentSystemProcess(std::wstring& name);

  // Product installation (engine/operations/install*.cpp).
  // The installation's reports at their fixed points; none changes the error code, each logs or swallows
  // its own failures.
  void ReportInstallationStart();
  // The statistics' identity of the run (edition, installation, operation) and the server of `event`; a
  // failure is swallowed.
  virtual void StartStatisticsEvents(const char* event);
  // Runs "dedera.exe" of the definitions folder and takes the analytics ids of its "dedera.ini".
  void QueryAttributionValues();
  void SendUserInstallEvent();
  void ReportInstallationEnd(std::uint32_t error_code);
  // The psh text to the partner service and telemetry, then the page ids; flushes the event manager.
  void SendAttributionStatistics();
  // The session statistics of the operations' JSON telemetry events (docs/formats/json-telemetry.md): the
  // start events' {"mervik": {"session_id"}}, and the end events' object with the download counters, the
  // last failed download, the parts' versions and the result code. Neither raises.
  Json::Value BuildSessionInfo() const;
  Json::Value ReportSessionStatistics();
  // The statistics step that ends every operation: Stats.ini of the setup folder brought up to date and, for
  // a reported run, the statistics report written to Stats.txt and posted. The report builder's result when a
  // report was built, else 0.
  virtual std::int32_t WriteStatistics();
  // The statistics report's "key=value" lines into `report` (emptied first): 0, or 2 without a "program" part.
  std::int32_t BuildStatisticsReport(std::vector<std::wstring>& report);
  // Whether the run's start mode or operation is one whose statistics are reported.
  bool IsReportedRun() const;
  // The run's identity values of the statistics reports (edition, installation, operation, session).
  void CollectStatisticsIdentity();
  // The uninstallation of a failed or cancelled fresh installation (`rollback`) or of the product: 0 or the
  // error.
  std::uint32_t UninstallProduct(bool rollback);
  // Uninstallation (engine/operations/removal/uninstall.cpp): the removal behind UninstallProduct. The uninstall
  // actions of every group of the four parts, the file links left below the program folder (Windows 10 and
  // later) and the partner's uninstall conversion; the run's operation becomes uninstall. 0 or the error of
  // the group evaluation, the action collection or the actions.
  std::uint32_t PerformUninstall();
  // The program folder's access list for Windows `major`.`minor`: full access for SYSTEM and Administrators,
  // read and execute for users, from Windows 8 for application packages, from Windows 10 for restricted ones.
  static std::wstring ProgramFolderSddlFor(DWORD major, DWORD minor);

  // Repair and change of installed groups (engine/operations/maintenance/repair.cpp, change*.cpp).
  // Compares the wanted group states with the installed ones, runs the change's actions and writes the
  // change result document; 3, 2 or 4 by the error code.
  int PerformChange();
  // The document the end of the run sends with the program-updated event.
  const Json::Value& operation_summary() const { return operation_summary_; }

  // IConditionCallback
  std::int32_t GetCurrentEdition() override;
  bool IsAutoDeploymentBlacklisted(const std::wstring& group) override;

  // IActionCallback
  std::int32_t AcsExtractFile(const std::wstring& group, const std::wstring& source,
                              const std::wstring& destination) override;
  std::int32_t AcsCommitFiles(const std::set<std::wstring>& parts) override;
  std::int32_t AcsInstallProducts(std::uint32_t progress) override;
  std::int32_t AcsSetNewInstaller(const wchar_t* launcher, const wchar_t* parameters,
                                  const wchar_t* directory) override;

  // ISetupGuiWizard
  int SgwUpdate(LocalStorage* storage, GuiWizard* gui) override;
  int SgwPreChange(LocalStorage* storage, GuiWizard* gui) override;
  int SgwChange(LocalStorage* storage, GuiWizard* gui) override;
  int SgwRepair(LocalStorage* storage, GuiWizard* gui) override;
  int SgwUninstall(LocalStorage* storage, GuiWizard* gui) override;
  int SgwPreUninstall(LocalStorage* storage, GuiWizard* gui) override;
  int SgwPreInstall(LocalStorage* storage, GuiWizard* gui) override;
  int SgwInstall(LocalStorage* storage, GuiWizard* gui) override;
  int SgwSfxSetupUpdate(LocalStorage* storage, GuiWizard* gui) override;
  int SgwPreFinishing(LocalStorage* storage, GuiWizard* gui) override;
  int SgwFinishing(LocalStorage* storage, GuiWizard* gui) override;
  int SgwUpdateVps(LocalStorage* storage, GuiWizard* gui) override;
  int SgwUpdatePackages(LocalStorage* storage, GuiWizard* gui) override;
  int SgwSfxClear(LocalStorage* storage, GuiWizard* gui) override;
  int SgwRunBugReporter(LocalStorage* storage, GuiWizard* gui) override;

  // ISetupGuiNotify
  void SgnGetLogger(plx::log::ILogger** logger) override;
  void SgnRefreshObjectMap(ObjectMap& selection, const std::wstring& part, const std::wstring& group, bool select,
                           bool recompute) override;
  void SgnStoreOptions(LocalStorage* storage) override;
  void SgnGuiShown() override;
  bool SgnIsIpmNotOverHttp(LocalStorage* storage, std::uint32_t message_id) override;
  int SgnGetString(void* ignored, const wchar_t* path, wchar_t* buffer, std::uint32_t length) override;
  int SgnSetValue(void* ignored, const wchar_t* path, const wchar_t* value) override;
  bool SgnIsConsentNeeded() override;
  bool SgnHasSettingsPassword() override;
  bool SgnCheckSettingsPassword(void* ignored, const wchar_t* password) override;
  bool SgnIsGroupSelected(const std::wstring& part, const std::wstring& group, bool installed) override;
  bool SgnErUiRequest(const char* path, const Json::Value& input, Json::Value& output, Json::Value& error) override;
  bool SgnIsScreenReaderActive(std::int32_t* code) override;
  std::int32_t SgnGetEdition(void* ignored) override;
  int SgnCollectZ4Stats(LocalStorage* storage) override;
  bool SgnOpenProductUi(std::int32_t caller, const std::wstring& product_code, const std::wstring& parameters) override;

  // IPkgEngine: the part records answer from the setup state, the USN cache is the run state's.
  bool PkgPackageProgress(const std::wstring& package_name, int reserved) override;
  void PkgLoadProductInfo(const std::wstring& part_type, const std::vector<std::uint8_t>& script) override;
  bool PkgGetPartNames(std::vector<std::wstring>& part_types) override;
  bool PkgGetCurrentPartInfo(PartRecord& record) override;
  bool PkgSetCurrentPartInfo(const PartRecord& record) override;
  bool PkgGetLatestPartInfo(PartRecord& record) override;
  bool PkgSetLatestPartInfo(const PartRecord& record) override;
  void PkgGetDefinitionsBaseUrl(std::wstring& program_url, std::wstring& definitions_url) override;
  usn::UsnCache* PkgGetUsnCache() override;

  // ProgressInterface: the first three are the progress mirror of the setup operations, the rest do nothing.
  void SetTitle(ProgressCallback* callback, const wchar_t* text) override;
  void SetDescription(ProgressCallback* callback, const wchar_t* text) override;
  void SetProgress(ProgressCallback* callback, std::int32_t percent1, std::int32_t percent0) override;
  void ShowProgress(ProgressCallback*, bool) override {}
  void SetIndeterminate(ProgressCallback*, bool, std::int32_t) override {}
  void EnableCancel(ProgressCallback*, bool) override {}
  void Notify(std::int32_t) override {}

 protected:
  // Whether the product's service started this process within the last 30 seconds.
  virtual bool StartedRecentlyByService();
  // The shutdown block of an operation with the setup string `reason_id`, in the store's language (tests
  // answer it without an engine library).
  virtual std::unique_ptr<ShutdownBlockReason> BlockShutdown(std::int32_t reason_id, std::uint16_t language);
  // The program folder's access list in SDDL for this Windows version.
  virtual std::wstring ProgramFolderSddl() const;

  // Asks the product's UI, through the shutdown blocker beside the engine and a connector of level 1, to
  // show the result.
  virtual void NotifyProductUi(std::uint32_t code, std::uint32_t editions);
  // The GUI host's flows the dispatch starts; tests answer them.
  enum class GuiFlow {
    install, clear, sfx_setup_update, update_without_consent, repair_without_consent, change_interactive, update,
    repair, uninstall, maintenance, change, definitions_update, finishing
  };
  virtual int RunGuiFlow(GuiFlow flow);
  // Decides the offers of a silent installation (`forced`: the "forceoffers" value, null without the option).
  virtual void ApplySilentOffers(const wchar_t* forced);
  // Tests that dispatch outside Run give the queue the flows fill.
  void UseLaunchQueue(System::LaunchQueue* queue) { launch_queue_ = queue; }
  // The package engine's load of the latest descriptions of a self-extracting start (a test subclass
  // answers for it).
  virtual std::uint32_t LoadLatestDescriptions(const PartRequest& request, bool use_update_assistant,
                                               std::wstring& reason);
  // The hand-off to the next-generation installer (lumic_handoff.cpp): the installer downloaded from `link`
  // into the self-extracting folder and checked (key sets 0 to 2), empty with the file deleted on any
  // failure; the link (config.def's or the built-in one); and, when config.def asks for the switch and a
  // valid installer arrived, its queuing with the options of the stub that started the engine (true: the
  // run hands off). The transport is made on first use.
  virtual std::wstring DownloadLatestInstaller(const std::wstring& link);
  std::wstring LumicFallbackLink();
  bool HandOffToLumicInstaller(const std::wstring& link);
  std::shared_ptr<plx::downloader::HttpBase> http_downloader_;
  // The local storage's compatibility checker run for the check types 3, 1 and 2 until one finds a blocking
  // issue (logged with every issue of that check); false without a checker.
  bool HasBlockingIssues();

 private:
  // Deletes the symbolic links to files below the program folder (none when the folder is gone); an entry
  // that cannot be opened is logged and skipped, and so is a program folder that cannot be listed.
  void DeleteProgramFolderLinks();
  // The program-updated event to the service, the tool service and the UI processes.
  void SendProgramUpdated();
  // The part's groups in the group definitions; null when there are none.
  const std::map<std::wstring, GroupDefinition>* GroupsOfPart(const std::wstring& part) const;
  // Parts of the statistics step (engine/operations/statistics/).
  void WriteSetupStage(const std::wstring& stats_ini);
  // The part's record of this run's action: its from-values as detected, its to-values now.
  ActionRecord PartActionRecord(const std::wstring& part, const SetupIni& ini);
  void WriteActionRecords(const std::wstring& stats_ini);
  void WriteComponents(const std::wstring& stats_ini);
  void ResetStatsMarkers(const std::wstring& stats_ini);
  // The report's lines of the run (the identity, the one-shot markers, the counters, settings and offers).
  void AppendRunLines(std::vector<std::wstring>& report, const std::wstring& stats_ini, const PartInfo& program);
  void AppendOfferLines(std::vector<std::wstring>& report);
  // Stats.txt and the report's sending, steps of WriteStatistics.
  void WriteStatisticsText(const std::wstring& path, const std::wstring& text);
  void SendStatisticsReport(const std::vector<std::wstring>& report);
  // One pass of the action collection over a phase's actions (see PerformUpdate).
  std::uint32_t RunActionPhase(const std::set<std::wstring>& parts, ActionCollection& actions, bool install_phase);
  // Step 12 of the run: the refusal with its lines, boxes and the report to the product's service.
  std::uint32_t Refuse(bool admin, bool trusted);
  // The preparation's steps: the latest descriptions of a self-extracting start (and its failure box), and
  // the gates, each 0 to go on or the run's result.
  std::uint32_t LoadSfxDescriptions();
  void ShowDescriptionFailure(std::uint32_t result, const std::wstring& reason);
  std::uint32_t ClearModeGate();
  std::uint32_t SecureBootGate();
  std::uint32_t LumicGate();
  std::uint32_t PendingRestartGate();
  std::uint32_t DowngradeGate();
  void SetupUpdateFirst();
  // The reboot-needed flag and the local storage's restart-allowed flag.
  void RequestRestart();
  // The installation's steps (engine/operations/install*.cpp): the folders (0 or 0xA10D), the groups split
  // off into the phases of a delayed installation, the reboot markers and the passive-mode line.
  std::uint32_t PrepareInstallFolders();
  void SplitDelayedGroups(LocalStorage& store);
  void StoreDelayedPhase(std::uint8_t phase, const std::set<std::wstring>& groups, const LocalStorage& store);
  void WriteRebootMarkers();
  void LogPassiveModeReason();
  // The embedded updates of the verified package, into a new folder below the setup folder that only SYSTEM
  // and Administrators can write (then "%EMUPATH%"): the package engine's result, or the error that kept the
  // folder from being made.
  std::int32_t ExtractEmbeddedUpdates();
  // The update's steps (engine/operations/update*.cpp): the program update's preparation (the shutdown block
  // it returns lives until the operation returns) and finish, the group, package and action steps over the
  // requested parts, the fallback for an old setup, and event 70.`event` with the session statistics (or
  // `statistics`).
  std::unique_ptr<ShutdownBlockReason> PrepareProgramUpdate(LocalStorage& store);
  void FinishProgramUpdate(LocalStorage& store);
  void RunUpdateSteps(const PartRequest& request, SelectionMap& group_maps, bool program_update);
  void RunOldSetupFallback(const PartRequest& request, SelectionMap& group_maps);
  void SendUpdateEvent(std::int32_t event, const Json::Value* statistics = nullptr);
  std::set<std::wstring> delayed_phase1_groups_;
  std::int32_t delayed_ui_start_type_ = 1;
  // The dispatch's parts (see DispatchOperation).
  std::uint32_t DispatchSfxStart();
  std::uint32_t DispatchOtherStart();
  std::uint32_t SilentInstall();
  std::uint32_t CopySfx();
  std::uint32_t RefreshConfiguration();
  // A fresh config.def and config.ini through the remote configuration, applied when fetched; whether they
  // were. Errors are logged, never raised.
  bool FetchRemoteConfiguration();
  std::uint32_t SilentUninstall();
  bool IsSilentUninstallAllowed();
  std::uint32_t AnswerVersionForbidden();
  void QueueSfxSetupUpdate();
  void QueueControlPanelRestart();
  void QueueUiProgram();
  void EndDispatch();
  // The outcome mapping of a flow's or operation's outcome.
  std::uint32_t MapOutcome(int outcome);
  // The run under the single-instance lock: preparation, dispatch and end of the run.
  std::uint32_t RunLocked();
  // Event-routing endpoints: opens the run's event-routing endpoints and hands their transport to the end of
  // the run; a failure is logged and the run goes on without them.
  void OpenEndpoints();
  void Reboot();
  // A part record of the setup state (current or latest) for the package engine; false without the part.
  bool ReadPart(PartRecord& record, PartVersion PartState::*which) const;
  bool WritePart(const PartRecord& record, PartVersion PartState::*which);

  // The engine's command line as the scripts see it: the installer stub's in a self-extracting start, the
  // stored one of a delayed installation, without the options that only steer the setup.
  std::wstring ReducedCommandLine() const;
  void ExpandDataFileSymbols();
  std::wstring SetupIniPath();

  std::shared_ptr<::EventRouting> endpoints_;
  std::shared_ptr<event_routing::rpc::IModule> rpc_transport_;
  std::shared_ptr<event_routing::rpc::IRpcEndpoint> primary_endpoint_;
  std::unique_ptr<LocalStorage> local_storage_;
  std::unique_ptr<PkgEngine> pkg_engine_;
  State setup_state_;
  MervikState state_;
  std::unique_ptr<GroupDefinitions> group_definitions_;
  bool group_reboot_ = false;
  bool few_components_ = false;
  std::shared_ptr<plx::downloader::DldWrapper> download_wrapper_;
  std::shared_ptr<MervikStats> statistics_;
  // The offer-event value of Stats.ini that the last report read; the statistics step resets it.
  std::int32_t offer_event_ = 0;
  std::unique_ptr<ProgressCallback> progress_;
  std::shared_ptr<plx::tolbin::tolbin_json_reporter_ex> telemetry_;
  std::uint32_t error_code_ = 0;
  std::wstring result_text_;
  Json::Value operation_summary_;
  HMODULE module_ = nullptr;
  System::LaunchQueue* launch_queue_ = nullptr;
  bool installed_at_start_ = false;
  GuiWizard* gui_ = nullptr;
  bool gui_started_ = false;
  // GUI notification callbacks: the GUI thread's changes of the selection maps and options, and the operation
  // thread's reads of them, take this lock (recursive: storing options refreshes groups).
  std::recursive_mutex selection_lock_;
  std::int32_t current_edition_ = -1;
  std::shared_ptr<CorvilDownloader> corvil_downloader_;
};

}  // namespace plx::mervik
