// The setup data that the engine and the GUI share during one run: the group maps per part that the GUI
// shows and changes, the languages and components the configuration offers, the run's language and
// progress hub, the offer manager and compatibility checker, the restart permission, the update channel,
// the folders and stored-settings path of the run, the installer's analytics object, the installed
// version code that detection writes, and what the engine's initialisation records of the run (identity,
// editions, install type, part versions, component trees, offer options).
//
// Its twelve virtual operations come first, in their slot order: the three folders, the edition test of the
// welcome page, LoadOptions, CopyText, the signature check of a file, a download with progress and the
// Windows 8 test.
//
// Threading: set up by the engine's initialisation before the GUI or the operations use it, and then read
// and written by the run's main thread and the GUI thread in turn (the run flow hands over explicitly);
// SendEvent may be called from any thread. DownloadFile holds the progress hub's lock only while it
// switches the hub's reported channel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packages/descriptions/object_map.h"
#include "telemetry/events/event_manager.h"
#include "telemetry/installer/event_manager.h"
#include "telemetry/json/collector_hosts.h"

namespace plx::mervik {
class ISetupGuiNotify;
class ProgressCallback;
class PkgProduct;
struct SelectionNode;
}  // namespace plx::mervik
namespace plx::offering {
class ProductManager;
}  // namespace plx::offering
class CompChecker;

// Deployment settings: the built-in in-product-messaging server (host and "/?", no scheme) and the analytics
// collector's address of the uninstall survey, on the JSON telemetry collector's production host.
inline constexpr wchar_t kBuiltInIpmServer[] = L"ipm.dorad.test/?";
inline std::wstring BuiltInSurveyUrl() {
  const std::string_view host = plx::tolbin::kProductionCollectorHost;
  return L"https://" + std::wstring(host.begin(), host.end()) + L"/v4/receive/json/15";
}

class LocalStorage {
 public:
  // `notify`: the engine's GUI-notify interface; null for the string loader's short-lived store.
  explicit LocalStorage(plx::mervik::ISetupGuiNotify* notify_interface = nullptr) : notify(notify_interface) {}
  virtual ~LocalStorage() = default;
  LocalStorage(const LocalStorage&) = default;
  LocalStorage& operator=(const LocalStorage&) = default;

  virtual const std::wstring& GetProgramFolder() const { return program_folder; }
  // Null clears.
  virtual void SetProgramFolder(const wchar_t* folder) { program_folder = folder ? folder : L""; }
  virtual const std::wstring& GetDataFolder() const { return data_folder; }
  virtual void SetDataFolder(const wchar_t* folder) { data_folder = folder ? folder : L""; }
  // The folder of the run's config.def and config.ini, "Offers.ini", the offer tool and downloaded installers.
  virtual const std::wstring& GetSetupFolder() const { return setup_folder_; }
  virtual void SetSetupFolder(const wchar_t* folder) { setup_folder_ = folder ? folder : L""; }
  // Editions 1, 2, 3, 12, 15, 16, 19 and 21 to 33 (the consumer editions whose welcome page follows an
  // installation).
  virtual bool IsWelcomePageEdition() const;
  // Reads the options of one config.def-format file into the store (docs/formats/config-def.md); options the
  // file lacks keep their defaults or current values. An unreadable file or a bad value is logged, never
  // raised: what was read before it stays, and editions 19, 21 and 22 keep English at least.
  virtual void LoadOptions(const std::wstring& path);
  // Assigns `text` to `target` when both are given.
  virtual void CopyText(std::wstring* target, const wchar_t* text) const;
  // 0 when the file's signature block checks as the engine's own package files do, else the check's error.
  virtual std::int32_t VerifyFileSignature(const wchar_t* path) const;
  // Downloads `url` into a new `target`, reporting on the hub's secondary channel: 0, 32 when the target
  // cannot be created (nothing is downloaded), else the HTTP layer's code (a partial file stays).
  virtual unsigned long DownloadFile(const wchar_t* url, const wchar_t* target);
  // The system is newer than Windows 7.
  virtual bool IsWindows8OrLater() const;

  using GroupMaps = std::map<std::wstring, plx::mervik::ObjectMap>;
  // The product definition's component trees by name.
  using SelectionTrees = std::map<std::wstring, plx::mervik::SelectionNode>;

  // The options of one offered product, from config.def's subsection "Offers.<name>".
  struct OfferOptions {
    std::int32_t show_in_intro = 0;
    bool show_in_post = false;
    bool show_in_complete = false;
    bool show_in_paid_consumer = false;
    bool show_in_paid_business = false;
    bool use_try_offer = false;
    std::int32_t default_state = -1;
    std::int32_t show_in_intro_timeout = 3000;  // milliseconds
  };

  // Empty until the offers are loaded.
  const std::shared_ptr<EventManager>& GetEventManager() const { return event_manager_; }
  void SetEventManager(std::shared_ptr<EventManager> manager) { event_manager_ = std::move(manager); }

  // Hands `event` to the run's event manager; does nothing without one or for an empty event. What the
  // manager reports propagates.
  void SendEvent(const std::shared_ptr<plx::event_manager::IEvent>& event) const;

  // The group maps per part name, as the run state keeps them.
  GroupMaps hidden_groups;
  GroupMaps excluded_groups;
  GroupMaps selected_groups;
  GroupMaps initial_selected_groups;
  GroupMaps enabled_groups;
  GroupMaps indented_groups;
  // Empty: every language.
  std::set<std::uint16_t> supported_languages;
  // Section "Components" of config.def: group name to value.
  std::map<std::wstring, std::uint32_t> components;
  std::uint16_t language = 1033;
  // The run's progress hub; not owned.
  plx::mervik::ProgressCallback* progress = nullptr;
  std::shared_ptr<plx::offering::ProductManager> offer_manager;
  // Created by the engine initialisation (services/compat/comp_checker.h).
  std::shared_ptr<CompChecker> compatibility_checker;
  // The check type the compatibility checker last started (0 before the first); the GUI runs it again.
  std::int32_t last_check_type = 0;
  bool restart_allowed = false;
  std::wstring update_channel;
  // The product description the update assistant reads.
  std::shared_ptr<plx::mervik::PkgProduct> update_assistant_product;
  std::wstring data_folder;             // the current data folder
  std::wstring settings_unpack_folder;  // where a settings archive is unpacked
  std::wstring stored_settings;
  // The installed product's version code; all bits set when unknown.
  std::uint32_t installed_version = 0xFFFFFFFF;
  // The program folder the GUI shows and may change.
  std::wstring program_folder;
  // The program folder as the engine resolved it at start (the folder check accepts it though it has files).
  std::wstring default_program_folder;
  // Set at initialisation when the product asks the user's consent.
  bool consent = false;

  // Configuration loading and the remote configuration.
  // One entry per "Offers.<name>" subsection of config.def, by product name.
  std::map<std::wstring, OfferOptions> offer_options;
  std::wstring ipm_server = kBuiltInIpmServer;
  std::vector<std::wstring> minimal_components;
  bool show_search_info = false;
  std::int32_t z4_blocking_stats = 0;
  std::int32_t reactive_migration = 0;
  bool cancelable_install = false;
  // config.def's "AutoDeploymentTimeDelta": seconds a group stays on the auto-deployment black list.
  std::int64_t auto_deployment_time_delta = 31536000;
  std::int32_t uninstall_survey_element = 0;
  std::int32_t new_uninstall_survey = 1;
  std::wstring new_uninstall_survey_url = BuiltInSurveyUrl();
  std::wstring ab_tests;  // config.ini's "Corvil" "ABTests"
  // The engine's GUI-notify interface (settings reads); not owned, null outside a run.
  plx::mervik::ISetupGuiNotify* notify = nullptr;

  // What the engine's initialisation records of the run for the GUI, the offers and the remote configuration.
  void SetProgramFolder(const std::wstring& folder) { program_folder = folder; }
  void SetDataFolder(const std::wstring& folder) { data_folder = folder; }
  // The GUI's install type: 0 a custom installation, 1 an express one.
  std::int32_t express_install = 1;
  std::int32_t edition = -1;
  std::int32_t current_edition = -1;
  // The edition being installed is a consumer one (the editions whose welcome page the GUI shows).
  bool IsConsumerEdition() const {
    return (edition >= 1 && edition <= 3) || edition == 12 || edition == 15 || edition == 16 || edition == 19 ||
           (edition >= 21 && edition <= 33);
  }
  std::wstring sub_edition;
  std::wstring product_name_override;   // empty: the product's own
  std::wstring product_title_override;  // empty: the product's own
  bool control_panel_start = false;
  std::wstring installation_guid;
  std::int64_t installation_guid_created = 0;
  std::wstring cookie;
  bool debug = false;
  bool online_installer = false;
  std::int32_t start_type = 1;
  std::int32_t progress_type = 2;
  std::int32_t delayed_phase = 0;  // 0 none, 1 the first phase of a delayed installation, 2 its finishing
  std::wstring machine_id;         // 64 upper-case hexadecimal digits
  std::wstring repository_id;
  // The JSON telemetry and the product-line statistics post to the stage collector.
  bool stage = false;
  std::int32_t install_type = 1;  // 1 installation, 2 update, 3 change, 4 repair, 5 uninstall
  std::shared_ptr<const SelectionTrees> selection_trees;
  // Part versions as packed 32-bit values; all bits set when unknown.
  std::uint32_t current_program_version = 0xFFFFFFFF;
  std::uint32_t latest_program_version = 0xFFFFFFFF;
  std::uint32_t current_definitions_version = 0xFFFFFFFF;
  std::uint32_t latest_definitions_version = 0xFFFFFFFF;
  // The time stamps of the latest program and definitions parts the servers offer; 0 when unknown.
  std::uint64_t latest_program_time = 0;
  std::uint64_t latest_definitions_time = 0;
  // The product identity of the run's analytics (telemetry/installer/identity.h): the branding product code
  // (-1 unknown), the packed version being installed (all bits set when unknown) and the machine fingerprint.
  std::int32_t branding_product = -1;
  std::uint32_t new_version = 0xFFFFFFFF;
  std::wstring fingerprint;
  // Group states a custom installation preset, per part (the pre-installation's copy of selected_groups).
  GroupMaps preset_selected_groups;
  // The analytics ids the engine-support program reported.
  std::wstring ga_client_id;
  std::wstring tr_par;
  // The outcome of the last operation for the outro page: failed, 1 no restart / 2 or 3 restart needed,
  // and its error code.
  bool result_failed = false;
  std::int32_t result_kind = 1;
  std::uint32_t result_code = 0;
  // The finishing run of a delayed installation: 0 none, 2 its first phase, 3 its second (the GUI hides its
  // progress window).
  std::int32_t finishing_stage = 0;
  // Not 0: the uninstall survey (uninstall_survey_element) is not asked for.
  std::int32_t survey_suppressed = 0;
  // When the product was installed, seconds since 1970 UTC (0 unknown).
  std::int64_t install_time = 0;
  // The intro page showed the partner offers.
  bool offers_shown_on_intro = false;
  // Offered product name to its offer's state (1: the offer is on).
  std::map<std::wstring, std::int32_t> offer_states;
  // The result page's restart choice, read by the engine after the page's answer.
  bool restart_now = false;
  // What the GUI's run flows set for the pages: back hidden, no quit question on the components page, the
  // outro's title and text string ids (0: chosen by the outro from the outcome).
  bool hide_back = false;
  bool skip_quit_question_on_groups = false;
  std::uint32_t result_title_id = 0;
  std::uint32_t result_text_id = 0;
  // Further query keys of the in-product-messaging address, in key order.
  std::map<std::wstring, std::wstring> extra_ipm_params;
  // The build text the in-product-messaging address carries (empty unless set).
  std::wstring build_text;
  // Whole days from install_time to the machine's now.
  std::int64_t GetDaysSinceInstallation() const;
  // The product-line statistics of the compatibility checker's issues (telemetry/stats/z4): kept in the setup
  // folder and posted once when "Z4BlockingStats" is not 0. Best effort: what cannot be read is left out.
  void CollectZ4Statistics();

 private:
  // LoadOptions without its handler: throws plx::exceptions::error "Error reading '{}'!".
  void ReadOptions(const std::wstring& path);

  std::shared_ptr<EventManager> event_manager_;
  std::wstring setup_folder_;
};
