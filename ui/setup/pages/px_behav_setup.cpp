// The page behaviour base: its construction, binding to an element (the body attributes, the frame texts, the
// language selector), the small element operations of every page behaviour and the text helpers.
#include "ui/setup/pages/px_behav_setup.h"

#include <cwctype>
#include <exception>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "engine/progress/progress_callback.h"
#include "framework/strings/conversions.h"
#include "offers/local_storage.h"
#include "packages/setup_state/identity/setup_languages.h"
#include "products/identity/brands.h"
#include "products/identity/edition_names.h"
#include "products/identity/this_product.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr UINT kTitleFormat = 10011;  // "%s Setup"
constexpr UINT kBackText = 10000;
constexpr UINT kNextText = 10009;
constexpr UINT kLanguageBackText = 10105;
constexpr UINT kCancelText = 10002;
constexpr UINT kLanguageTitle = 1000;

// The editions whose title is the display name alone and whose selector is "combo_lang".
bool IsOneEdition(std::int32_t edition) { return edition == 21 || edition == 22; }

// Language 0 leaves the choice of language to the loader, and the final true permits its
// fall-back, unlike the strict lookup in SetElementResourceText.
std::wstring LocalizedText(UINT id, UINT language = 0) {
  std::wstring text;
  SetupApp::LoadLocalizedString(id, text, language, true);
  return text;
}

// "%s" of `format` replaced by `name` (the first one only; a format without it is the text itself).
std::wstring FormatName(const std::wstring& format, const std::wstring& name) {
  // With "%s Setup" and the name "Abc" the result is "Abc Setup". The search runs once, so a "%s"
  // within the name is not expanded.
  std::wstring text = format;
  if (const auto at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, name);
  return text;
}

// The running product's brand; unknown in a module without a product identity.
plx::branding::Brand ThisBrand() {
  // Brand lookup throws where no product identity exists. Turning that into unknown lets page code
  // compare brands without handling exceptions itself.
  try {
    return plx::branding::GetThisBrand();
  } catch (const std::exception&) {
    return plx::branding::Brand::unknown;
  }
}

std::wstring BrandText() { return plx::branding::BrandToString(ThisBrand()); }

// A null value removes the attribute, while an empty string makes it present without a value,
// which is how the flags "hidden", "disabled" and "arp" are switched. The null check lets callers
// pass a FindElement result straight in. Pass remeasure when the change affects the element's
// size.
void SetAttribute(HELEMENT element, const char* name, LPCWSTR value, bool remeasure = false) {
  if (!element) return;
  HTMLayoutSetAttributeByName(element, name, value);
  HTMLayoutUpdateElement(element, remeasure ? TRUE : FALSE);
}

// Sets plain text, so markup characters in a localized string are shown and not parsed. The
// element is measured again because the new text may have another width.
void SetInnerText(HELEMENT element, const std::wstring& text) {
  if (!element) return;
  HTMLayoutSetElementInnerText16(element, text.c_str(), static_cast<UINT>(text.size()));
  HTMLayoutUpdateElement(element, TRUE);
}

// The frame page is a document of its own, and the window's localisation marks only the window's document:
// the page's root takes the window's "dir" (a right-to-left language mirrors the page) and "lang".
void TakeWindowDirection(HELEMENT element) {
  HWND window = nullptr;
  HELEMENT window_root = nullptr;
  HELEMENT page_root = nullptr;
  // Each step needs the handle from the one before. The last test leaves when the element already
  // belongs to the window's own document, where copying the attributes onto themselves would be
  // pointless.
  if (HTMLayoutGetElementHwnd(element, &window, FALSE) != HL_OK || !window ||
      HTMLayoutGetRootElement(window, &window_root) != HL_OK || !window_root ||
      HTMLayoutSelectParentW(element, L"html", 0, &page_root) != HL_OK || !page_root || page_root == window_root)
    return;
  for (const char* name : {"dir", "lang"}) {
    const std::wstring value = plx::ui::window::AttributeText(window_root, name);
    // An attribute missing on the window's root leaves the page's own value in place.
    if (!value.empty()) HTMLayoutSetAttributeByName(page_root, name, value.c_str());
  }
  HTMLayoutUpdateElement(page_root, TRUE);
}

}  // namespace

PxBehav_Setup::PxBehav_Setup(const char* name, UINT subscription) : PxBehav(name, subscription) {
  // Built once per instance and read by attached to name the current language. An empty table
  // gives an empty map, and the language link then keeps the text from its page.
  for (const plx::mervik::SetupLanguage& language : LanguageTable())
    language_names_[language.language_id] = static_cast<std::uint32_t>(language.string_id);
}

PxBehav_Setup::~PxBehav_Setup() = default;

LocalStorage* PxBehav_Setup::Storage() { return plx::mervik::SharedSetupData(); }

HWND PxBehav_Setup::SetupWindowHandle() {
  SetupApp* app = SetupApp::Current();
  SetupWnd* window = app ? app->MainWindow() : nullptr;
  return window ? window->m_hWnd : nullptr;
}

std::int32_t PxBehav_Setup::CurrentPage() {
  SetupApp* app = SetupApp::Current();
  SetupWnd* window = app ? app->MainWindow() : nullptr;
  return window ? window->CurrentPage() : plx::mervik::kPageNone;
}

void PxBehav_Setup::detached(HELEMENT element) {
  // Cleared before the base runs, so from here on FindElement returns null and the element
  // operations do nothing. The answer is kept until the next attach.
  element_ = nullptr;
  attached_ = 0;
  PxBehav::detached(element);
}

void PxBehav_Setup::attached(HELEMENT element) {
  if (!element) return;
  element_ = element;
  attached_ = 1;
  // One instance serves successive elements, so an answer given on an earlier page must not carry
  // over to this one.
  answer_ = 0;
  LocalStorage* storage = Storage();

  // Only a page other than the one shown before starts without a cancel: a reload keeps a confirmed one.
  const std::int32_t page = CurrentPage();
  // For example, going from page 5 to page 6 clears the flag, while reloading page 6 after a
  // language switch leaves it set. The remembered page is shared by all the behaviours, since each
  // page may have its own instance.
  if (storage && storage->progress && page != last_attached_page_) storage->progress->ClearCancel();
  last_attached_page_ = page;

  if (has_language_list_) BuildLanguageList();
  if (storage) {
    // A language that is not in the table leaves the element's text alone. The lookup uses find
    // because operator[] would insert an entry with string id 0.
    if (const auto name = language_names_.find(storage->language); name != language_names_.end())
      SetInnerText(FindElement("dlg_lang_hyper_text"), LocalizedText(name->second));
    HELEMENT body = FindElement("body");
    // Present for install types 2 to 5 inclusive. It is only added here and never removed.
    if (storage->install_type >= 2 && storage->install_type <= 5) SetAttribute(body, "arp", L"");
    SetAttribute(body, "brand", BrandText().c_str());
    SetAttribute(body, "edition", std::to_wstring(storage->edition).c_str());
  }
  TakeWindowDirection(element);

  // Virtual, so a derived page fills its elements here, after the body attributes and text
  // direction are in place. The selector and safe-mode steps below run later and override what it
  // did to those same elements.
  init();

  if (has_language_list_) {
    ReportGuiEvent(kGuiEventPageHit);
    // With exactly one language the selector keeps the state the page gave it. With any other
    // count, including none, it is visible only when the debug switch is on.
    if (storage && storage->supported_languages.size() != 1)
      ShowElement(IsOneEdition(storage->edition) ? "combo_lang" : "dlg_lang_hyper", storage->debug);
    // The metric is 0 after a normal start and positive in safe mode, with or without networking.
    if (GetSystemMetrics(SM_CLEANBOOT) > 0) EnableElement("minimize", false);
  }
  // Comes last, so the listener sees the storage after init has run.
  if (storage && storage->notify) storage->notify->SgnStoreOptions(storage);
}

void PxBehav_Setup::ShowLanguageSelectorByLanguages() {
  LocalStorage* storage = Storage();
  if (!storage) return;
  // One language hides the selector; two or more show it, and so does an empty list. A page calls
  // this from its init or later, and attached may then change the visibility again for pages that
  // have a language list.
  ShowElement(IsOneEdition(storage->edition) ? "combo_lang" : "dlg_lang_hyper",
              storage->supported_languages.size() != 1);
}

void PxBehav_Setup::init() {
  LocalStorage* storage = Storage();
  if (!storage) return;
  const std::wstring name = plx::branding::GetProductDisplayName(storage->edition, true, storage->language);
  const std::wstring title_format = LocalizedText(kTitleFormat);

  std::wstring title = storage->product_name_override;
  // An override wins as it stands. Otherwise edition 21 or 22 shows the bare name "Abc", and any
  // other edition shows "Abc Setup".
  if (title.empty()) title = IsOneEdition(storage->edition) ? name : FormatName(title_format, name);
  if (HELEMENT title_element = FindElement("title")) {
    // The value only borrows the pointer, so title has to outlive the call that sets it.
    const HL_VALUE value{HL_T_STRING, 0, 0, title.c_str()};
    HTMLayoutControlSetValue(title_element, &value);
    HTMLayoutUpdateElement(title_element, TRUE);
  }

  // The window caption has its own override and does not share the title's edition rule: edition
  // 21 still gets "Abc Setup" here.
  const std::wstring caption =
      storage->product_title_override.empty() ? FormatName(title_format, name) : storage->product_title_override;
  if (HWND window = SetupWindowHandle()) SetWindowTextW(window, caption.c_str());

  // These three get finished upper-case text, while the two after them only get a string id in
  // "IDS". Ids that the current page lacks are skipped, so one list serves every page.
  SetElementUpperText("back", kBackText);
  SetElementUpperText("next", kNextText);
  SetElementUpperText("lang_cancel", kLanguageBackText);
  SetElementIds("cancel", kCancelText);
  SetElementIds("page_lang_title", kLanguageTitle);

  const std::wstring cancel = LocalizedText(kCancelText);
  const std::wstring back = LocalizedText(kBackText);
  const std::wstring language_title = LocalizedText(kLanguageTitle);
  // The accessible text is stored as a finished string, so it has to be written again whenever the
  // language changes. The reload after a switch does that by running attached and init.
  SetAttribute(FindElement("close"), "acc_text", cancel.c_str());
  SetAttribute(FindElement("back_xal"), "acc_text", back.c_str());
  SetAttribute(FindElement("lang_back_xal"), "acc_text", back.c_str());
  SetAttribute(FindElement("dlg_lang_hyper"), "acc_text", language_title.c_str());
}

void PxBehav_Setup::OnDocumentLoaded(UINT, HWND) {}

void PxBehav_Setup::OnDataArrived(HL_DATA_LOADED*) {}

bool PxBehav_Setup::OnBroadcast(HWND, UINT) { return false; }

BOOL PxBehav_Setup::handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) {
  // The event still goes to the base afterwards, and the base's result alone decides whether it
  // counts as handled.
  if (params.code == SELECT_SELECTION_CHANGED) OnLanguageSelected();
  return PxBehav::handle_event(element, params);
}

HELEMENT PxBehav_Setup::FindElement(const char* id) const {
  if (!element_ || !id) return nullptr;
  HWND window = nullptr;
  // The window stays null if the call fails, and FindElementById then returns null. The search
  // starts at the root of that window's document, so it also reaches elements outside the bound
  // element.
  HTMLayoutGetElementHwnd(element_, &window, FALSE);
  return FindElementById(id, window);
}

// Hiding or showing changes the layout, so this one asks for a new measurement, which
// EnableElement does not need.
void PxBehav_Setup::ShowElement(const char* id, bool show) { SetAttribute(FindElement(id), "hidden", show ? nullptr : L"", true); }

void PxBehav_Setup::EnableElement(const char* id, bool enable) {
  SetAttribute(FindElement(id), "disabled", enable ? nullptr : L"");
}

void PxBehav_Setup::SetElementIds(const char* id, UINT string_id) {
  // Stores the number as decimal text, so 10002 becomes "10002". The visible text is not touched
  // here.
  SetAttribute(FindElement(id), "IDS", std::to_wstring(string_id).c_str());
}

void PxBehav_Setup::SetElementUpperText(const char* id, UINT string_id) {
  HELEMENT element = FindElement(id);
  if (!element) return;
  std::wstring text = LocalizedText(string_id);
  // The process's locale (the C runtime's, as the program sets it) decides the upper case of each letter.
  for (wchar_t& letter : text) letter = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(letter)));
  SetInnerText(element, text);
}

bool PxBehav_Setup::SetElementInvalid(const char* id, bool invalid) {
  HELEMENT element = FindElement(id);
  SetAttribute(element, "invalid_value", invalid ? L"" : nullptr);
  // Reports whether the element exists, not whether its value is valid. A false result means that
  // nothing was marked.
  return element != nullptr;
}

void PxBehav_Setup::SetElementResourceText(const char* id, UINT string_id) {
  HELEMENT element = FindElement(id);
  if (!element) return;
  // The id is stored as well as the text, so the element still carries its string number. The text
  // follows the UI language, whereas most other operations here pass language 0.
  SetAttribute(element, "IDS", std::to_wstring(string_id).c_str());
  // The entry of the UI language itself: no fall-back to another language.
  std::wstring text;
  SetupApp::LoadLocalizedString(string_id, text, UiLanguageId.load(), false);
  SetInnerText(element, text);
}

void PxBehav_Setup::SetBrowseButton(const char* id, UINT string_id) {
  HELEMENT browse = FindElement(id);
  if (!browse) return;
  if (IsSisterBrand()) {
    // AddElementClass does not refresh the element. The attribute write that ends each branch does
    // it, so the class has to be added first.
    AddElementClass(browse, "px_button_browse");
    std::wstring text;
    SetupApp::LoadLocalizedString(string_id, text, 0, true);
    SetAttribute(browse, "acc_text", text.c_str());
  } else {
    AddElementClass(browse, "px_button_grey");
    SetElementIds(id, string_id);
  }
}

void PxBehav_Setup::ShowBackButtons() {
  const LocalStorage* storage = Storage();
  const bool back = storage && !storage->hide_back;
  const plx::branding::Brand brand = ThisBrand();
  // Both calls run every time so that the button of the other brand is hidden explicitly. With an
  // unknown brand, without storage or with hide_back set, both end up hidden.
  ShowElement("back", back && brand == plx::branding::Brand::dorad);
  ShowElement("back_xal", back && brand == plx::branding::Brand::xal);
}

bool PxBehav_Setup::ClickNextOnEnter(const HL_KEY_PARAMS& params) {
  constexpr UINT kEnterKey = 13;
  // The exact comparison accepts only the sinking phase, so the same key press does not click
  // again when the event bubbles back up.
  if (params.code != (KEY_CHAR | HL_SINKING) || params.key_code != kEnterKey) return false;
  if (plx::ui::window::AttributeText(params.target, "id").empty()) return false;
  HELEMENT next = FindElement("next");
  if (!next) return false;
  // Posted and not sent, so the click is handled after the key event has finished and the page is
  // not left in the middle of it.
  HTMLayoutPostEvent(next, BUTTON_CLICK, next, 0);
  return true;
}

HELEMENT FindElementById(const char* id, HWND window) {
  HELEMENT root = nullptr;
  // The root is checked as well as the result code, because a window may not have a document yet.
  if (!id || !window || HTMLayoutGetRootElement(window, &root) != HL_OK || !root) return nullptr;
  return plx::ui::window::FirstVisited(root, nullptr, "id", plx::strings::to_wide_utf8(id).c_str());
}

bool IsSisterBrand() { return ThisBrand() == plx::branding::Brand::xal; }

bool AddElementClass(HELEMENT element, const char* name) {
  if (!element || !name) return false;
  const std::wstring wanted = plx::strings::to_wide_utf8(name);
  LPCWSTR current = nullptr;
  HTMLayoutGetAttributeByName(element, "class", &current);
  // Makes repeated calls harmless: attaching a page again does not pile up the same class, and the
  // false result tells the caller that nothing changed.
  if (current && std::wstring_view(current).find(wanted) != std::wstring_view::npos) return false;
  // Without a class the result is just the name; with "wide" it becomes "wide px_button_grey". The
  // old value is copied into a new string before the attribute is set, since current points to
  // text held by the element.
  const std::wstring updated = current ? std::wstring(current) + L" " + wanted : wanted;
  HTMLayoutSetAttributeByName(element, "class", updated.c_str());
  return true;
}

std::string ToUtf8(const std::wstring& text) { return plx::strings::to_narrow_utf8(text); }
