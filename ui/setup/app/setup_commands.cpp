// The application's page commands ("app:<name>:<argument>:…"): the maintenance choice, the edition and
// component changes, the offer decisions, a setting, the product's own window and the URL offer, each
// judged first by the document that sent it (command_origin.h).
#include <algorithm>
#include <cwctype>
#include <string>
#include <string_view>

#include "base/log/front_end.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_notify.h"
#include "framework/strings/conversions.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "packages/descriptions/object_map.h"
#include "platform/locales/locales.h"
#include "telemetry/installer/events/installer_events.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/setup/app/command_origin.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

const plx::log::LogSite kSite("wizard", "6B1E0D57", __LINE__);

// Key of the component map inside both the selected and the recommended group maps.
constexpr const wchar_t* kProgramPart = L"program";
constexpr const wchar_t* kOwnBrowser = L"qis_cmp_kelvane";
// Key of the own browser in the offer manager's products, matching the component name above.
constexpr std::int32_t kOwnBrowserProduct = 4;
constexpr const wchar_t* kOwnProductUi = L"DoradVavovorav";

// Values written to the setup data's `install_type`.
constexpr std::int32_t kKindUpdate = 2;
constexpr std::int32_t kKindChange = 3;
constexpr std::int32_t kKindRepair = 4;
constexpr std::int32_t kKindUninstall = 5;

// Set by the first run of the own browser's component change: its offer event goes out once per process.
bool g_own_browser_event_sent = false;

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  // The sizes must be compared first: this form of std::equal reads as many characters of `b` as
  // `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

// Null means the part is missing, which callers treat differently from an empty one. The pointer
// leads into the command and is valid only as long as the command is.
const std::wstring* Part(const PxHtm_Command& command, std::size_t index) {
  return index < command.parts.size() ? &command.parts[index] : nullptr;
}

LocalStorage* Store() { return plx::mervik::SharedSetupData(); }

// Posts a click of the setup window's element `id` as a person's press would come; nothing without it.
void Click(const wchar_t* id) {
  SetupApp* app = SetupApp::Current();
  SetupWnd* window = app ? app->MainWindow() : nullptr;
  if (!window || !window->m_hWnd) return;
  // The event is posted, not sent, so the page handles the click after the current command has
  // returned. Callers therefore finish writing the setup data before or within the same command.
  if (HELEMENT element = window->GetElementById(id)) HTMLayoutPostEvent(element, BUTTON_CLICK, element, 0);
}

plx::mervik::ObjectMap& ProgramMap(LocalStorage::GroupMaps& maps) {
  // Creates the program map on first use; an existing map and its selections are kept.
  return maps.try_emplace(kProgramPart, false).first->second;
}

// The engine selects or clears the component in the selected and the recommended map of the program part.
void RefreshComponent(LocalStorage& store, const std::wstring& component, bool selected) {
  if (!store.notify) return;
  for (LocalStorage::GroupMaps* maps : {&store.selected_groups, &store.initial_selected_groups})
    store.notify->SgnRefreshObjectMap(ProgramMap(*maps), kProgramPart, component, selected, true);
}

// "de-DE" for 1031; "en-US" when the language cannot be told.
std::wstring LanguageTag(std::uint16_t language) {
  wchar_t name[100] = L"en-US";
  if (GetLocaleInfoW(language, LOCALE_SISO639LANGNAME, name, 100) == 0) return L"en-US";
  std::wstring tag = name;
  tag += L"-";
  wchar_t country[100] = {};
  if (GetLocaleInfoW(language, LOCALE_SISO3166CTRYNAME, country, 100) != 0) tag += country;
  return tag;
}

// The commands a document that is not trusted may still run.
bool RunsFromAnyDocument(const std::wstring& name) {
  return name == L"offer" || name == L"uninstall_screen" || name == L"redirect_to_ui";
}
// A name listed here also needs its branch in OnPxCommand, otherwise the command would be reported
// as handled and do nothing.
bool IsKnownCommand(const std::wstring& name) {
  return RunsFromAnyDocument(name) || name == L"install_from_url" || name == L"change_product" ||
         name == L"change_component" || name == L"set_property";
}

}  // namespace

// False means only that the command is not one of these. A refused command, or one with missing
// arguments, still returns true, so a true result does not prove that anything changed.
bool SetupApp::OnPxCommand(PxHtm_Command* command) {
  // The first part is the "app" prefix, so the name is at index 1 and the arguments start at 2.
  const std::wstring* name = command ? Part(*command, 1) : nullptr;
  if (!name || !IsKnownCommand(*name)) return false;

  if (!RunsFromAnyDocument(*name)) {
    bool known = false;
    const std::wstring url = plx::setup_commands::DocumentUrlOf(command->element, &known);
    const LocalStorage* store = Store();
    // Read again for each restricted command, so a changed server value takes effect at once.
    // Without setup data the host is empty and no document from the network passes.
    const std::wstring ipm_host = plx::setup_commands::IpmHost(store ? store->ipm_server : std::wstring());
    // `known` has to be tested as well, because an unanswered element gives an empty address,
    // which IsTrustedDocument accepts.
    if (!known || !plx::setup_commands::IsTrustedDocument(url, ipm_host)) {
      plx::log::Warning(kSite, "The command '{}' of the document '{}' is not carried out: the document is not trusted.",
                        plx::strings::to_narrow_utf8(*name), plx::strings::to_narrow_utf8(known ? url : L"(unknown)"));
      return true;
    }
  }

  if (*name == L"install_from_url") {
    OnInstallFromUrl(command->element);
  } else if (*name == L"uninstall_screen") {
    OnUninstallScreen(*command);
  } else if (*name == L"change_product") {
    OnChangeProduct(*command);
  } else if (*name == L"change_component") {
    OnChangeComponent(*command);
  } else if (*name == L"offer") {
    OnOffer(*command);
  } else if (*name == L"set_property") {
    LocalStorage* store = Store();
    if (const std::wstring* property = Part(*command, 2); property && store && store->notify) {
      const std::wstring* value = Part(*command, 3);
      // A missing value is passed on as null, while "app:set_property:name:" with an empty last
      // part would pass an empty string.
      store->notify->SgnSetValue(store, property->c_str(), value ? value->c_str() : nullptr);
    }
  } else if (*name == L"redirect_to_ui") {
    LocalStorage* store = Store();
    if (const std::wstring* product = Part(*command, 2); product && store && store->notify) {
      const std::wstring* route = Part(*command, 3);
      store->notify->SgnOpenProductUi(0, *product, route ? *route : std::wstring());
    }
  }
  return true;
}

// Turns the choice into an operation kind and presses "next" for the user: "repair" stores 4 and
// clicks. A choice matching no name changes nothing and the page stays.
void SetupApp::OnUninstallScreen(const PxHtm_Command& command) {
  const std::wstring* choice = Part(command, 2);
  LocalStorage* store = Store();
  if (!choice || !store) return;
  const struct {
    const wchar_t* choice;
    std::int32_t kind;
  } kinds[] = {{L"update", kKindUpdate}, {L"repair", kKindRepair}, {L"change", kKindChange}, {L"uninstall", kKindUninstall}};
  for (const auto& k : kinds) {
    if (*choice != k.choice) continue;
    // The kind is stored before the click is posted, so the page's handler already finds it.
    store->install_type = k.kind;
    Click(L"next");
    return;
  }
  if (*choice == L"passive_mode") {
    // Passive mode is carried out as a change with one more object set. It is written straight
    // into the selected map; the recommended one is not touched.
    store->install_type = kKindChange;
    ProgramMap(store->selected_groups).Set(L"qis_gen_passivemode", 1);
    Click(L"next");
  } else if (*choice == L"redirect_to_ui_and_close" && store->notify) {
    const std::wstring* route = Part(command, 3);
    // The setup closes only when the engine reports that the product's window was opened;
    // otherwise the user stays on this page.
    if (store->notify->SgnOpenProductUi(0, kOwnProductUi, route ? *route : std::wstring())) Click(L"close");
  }
}

void SetupApp::OnChangeProduct(const PxHtm_Command& command) {
  const std::wstring* code = Part(command, 2);
  LocalStorage* store = Store();
  if (!code || !store) return;
  const std::int32_t edition = plx::setup_commands::ReadInt(*code);
  // ReadInt gives 0 for text without digits, so "abc", "0" and "-3" all end here with the setup
  // data unchanged.
  if (edition <= 0) return;
  store->edition = edition;
  store->install_type = kKindChange;
  Click(L"next");
}

void SetupApp::OnChangeComponent(const PxHtm_Command& command) {
  const std::wstring* component = Part(command, 2);
  const std::wstring* selected_text = Part(command, 3);
  LocalStorage* store = Store();
  if (!component || !selected_text || !store) return;
  // The number is used twice: any value but 0 selects the component, and the own browser's product
  // keeps the number itself as its state. With "2" the component is selected and the state is 2.
  const std::int32_t choice = plx::setup_commands::ReadInt(*selected_text);
  RefreshComponent(*store, *component, choice != 0);
  // Other components are finished at this point; what follows records the offer of the own browser
  // alone.
  if (*component != kOwnBrowser || !store->offer_manager) return;
  const std::shared_ptr<plx::offering::Product> product = store->offer_manager->GetProduct(kOwnBrowserProduct);
  if (!product) return;
  const std::wstring* given = Part(command, 4);
  std::wstring parameters = given ? *given : std::wstring();
  // A language given by the page wins. Otherwise the setup's is appended, with a blank only after
  // existing text: "/silent" and language 1031 give "/silent /language=de-DE", and no arguments
  // give "/language=de-DE".
  if (parameters.find(L"/language") == std::wstring::npos) {
    if (!parameters.empty()) parameters += L" ";
    parameters += L"/language=" + LanguageTag(store->language);
  }
  product->offered = true;
  product->additional_arguments = parameters;
  product->state = choice;
  // Only the event is limited to once per process; the product's fields above are updated on every
  // change. The flag is set before the event is made, so an event that could not be made is not
  // tried again.
  if (g_own_browser_event_sent) return;
  g_own_browser_event_sent = true;
  if (auto event = plx::antivirus::events::MakeOfferEvent(product->id(), 0, true, false)) store->SendEvent(event);
}

void SetupApp::OnOffer(const PxHtm_Command& command) {
  const std::wstring* product_name = Part(command, 2);
  LocalStorage* store = Store();
  if (!product_name || !store) return;
  // Tested before the decision is read, because this command carries none.
  if (EqualNoCase(*product_name, L"NextStep")) {
    Click(L"next");
    return;
  }
  const std::wstring* decision_text = Part(command, 3);
  if (!decision_text || !store->offer_manager) return;
  const std::int32_t decision = plx::setup_commands::ReadInt(*decision_text);
  const std::wstring* arguments = Part(command, 4);
  // Goes through the products until the first one whose name matches without regard to case; later
  // ones with the same name are not reached. An unknown name does nothing.
  for (const auto& [id, product] : store->offer_manager->products()) {
    if (!product || !EqualNoCase(product->GetName(), *product_name)) continue;
    // Keeps the browser's component selection in step with the decision, as OnChangeComponent does
    // from the other side.
    if (id == kOwnBrowserProduct) RefreshComponent(*store, kOwnBrowser, decision != 0);
    // A product with `try_offer` set keeps its `offered` flag as it was; its state is still
    // recorded.
    if (!product->try_offer) product->offered = true;
    product->state = decision;
    // A missing part keeps the arguments set earlier, while an empty one clears them.
    if (arguments) product->additional_arguments = *arguments;
    // Reported after the fields are written, so the receiver finds the new decision in the
    // product.
    ReportGuiEvent(kGuiEventOffer, product.get());
    return;
  }
}
