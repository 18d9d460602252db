// The base of every setup page behaviour, and the behaviour of the frame page res:setup itself: the frame's
// title and caption, the body attributes the page sheets key on ("brand", "edition", "arp"), the frame
// buttons (back, next, cancel, close, minimise, help), the quit question, the EULA links, the language
// selector and its dialog, and the hand-over of the page's answer to the engine thread that waits for it.
// It also gives the small element operations every page behaviour uses. The setup application makes one
// instance of each behaviour; that instance serves whichever element names it, one at a time.
//
// Threading: GUI thread only. The only effects on other threads are the atomic exchange of the progress
// hub's cancel flag and the setup window's page-answer event (the answer is stored before the event is set).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/behaviors/px_behav.h"

struct HL_DATA_LOADED;
class LocalStorage;
namespace plx::mervik {
struct SetupLanguage;
}  // namespace plx::mervik

class PxBehav_Setup : public PxBehav {
 public:
  // Registered by the setup application as "PxBehav_Setup" with 0x10E; derived pages pass their own.
  PxBehav_Setup(const char* name = "PxBehav_Setup", UINT subscription = 0x10E);
  ~PxBehav_Setup() override;

  void detached(HELEMENT element) override;
  void attached(HELEMENT element) override;
  BOOL handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;

  // Appended after PxBehav's operations, in this order.
  // The frame texts; derived pages override it and call this one first.
  virtual void init();
  // A document in a frame of the setup window (`window` hosts it) has loaded: nothing here.
  virtual void OnDocumentLoaded(UINT uid, HWND window);
  // Data requested for an element has arrived: nothing here.
  virtual void OnDataArrived(HL_DATA_LOADED* record);
  // The setup window's broadcast (WM_APP+1004): false here.
  virtual bool OnBroadcast(HWND window, UINT code);

  // Element operations on the bound element's window; a missing element makes each a no-op.
  void ShowElement(const char* id, bool show);
  void EnableElement(const char* id, bool enable);
  void SetElementIds(const char* id, UINT string_id);
  void SetElementUpperText(const char* id, UINT string_id);
  bool SetElementInvalid(const char* id, bool invalid);
  void SetElementResourceText(const char* id, UINT string_id);
  // The folder picker's button of the brand: the sister brand's browse class with the text of `string_id` as
  // its accessible text, else the grey button showing that text.
  void SetBrowseButton(const char* id, UINT string_id);
  // "back" for the main brand, "back_xal" for the sister brand, each unless the run flow hides back.
  void ShowBackButtons();
  // Enter (its character in the sinking phase) on an element with an id posts a click to "next", as the pages
  // with a folder field want; true when it did.
  bool ClickNextOnEnter(const HL_KEY_PARAMS& params);
  // The element `id` in the window of the bound element (null when absent or nothing is bound).
  HELEMENT FindElement(const char* id) const;

  // Builds the language selector's options and the language dialog's columns (run by attached).
  void BuildLanguageList();
  // Shows the edition's language selector unless the setup offers exactly one language, and hides it then;
  // the debug switch plays no part (the pages whose selector follows the languages alone).
  void ShowLanguageSelectorByLanguages();

  bool IsAttached() const { return attached_ != 0; }
  HELEMENT BoundElement() const { return element_; }
  std::int32_t Answer() const { return answer_; }

 protected:
  // The run's shared setup data (null outside a GUI run).
  static LocalStorage* Storage();
  // The setup window's handle (null when none).
  static HWND SetupWindowHandle();
  // The current page number of the setup window (0 when none).
  static std::int32_t CurrentPage();

  // Derived pages set it and then call OnCommand with their id to deliver.
  std::int32_t answer_ = 0;
  // Cleared by a derived page's constructor to build no language list.
  bool has_language_list_ = true;

 private:
  // The setup language table; empty in a module without a product identity (its brand picks the table).
  static const std::vector<plx::mervik::SetupLanguage>& LanguageTable();
  // The quit question of "cancel" and "close"; sets answer_ to 1 when the user quits.
  void AskQuit();
  // Hands a set answer to the waiting engine thread (or, on the progress page, raises the cancel flag).
  void Deliver();
  void OpenLanguageDialog();
  void ChooseLanguage(const std::wstring& id);
  // Posts the reload of the current page (WM_APP+1000 with the current page) to the setup window.
  void ReloadPage();
  void OpenEula();
  // Opens the help page (the messaging address of action 2, element 222).
  void OpenHelp();
  // The selector's choice (SELECT_SELECTION_CHANGED): a new positive language reloads the page in it.
  void OnLanguageSelected();
  // Stores `language` as the setup language after GUI event 4 and reloads the page.
  void SwitchLanguage(std::uint16_t language);

  HELEMENT element_ = nullptr;
  std::uint8_t attached_ = 0;
  // Language id to the string id of its name, from the setup language table.
  std::map<std::uint16_t, std::uint32_t> language_names_;
  // The page attached last by any setup page behaviour (GUI thread): a reload of the same page keeps a
  // confirmed cancel.
  static inline std::int32_t last_attached_page_ = 0;
};

// The first element of `window`'s document whose "id" is `id`, or null.
HELEMENT FindElementById(const char* id, HWND window);
// The setup's own brand is the sister brand Xal (false in a module without a product identity).
bool IsSisterBrand();
// Appends " name" to the element's "class" unless it already contains `name`; true when it changed.
bool AddElementClass(HELEMENT element, const char* name);
// Standard UTF-8 of wide text, four bytes for a character above U+FFFF (wide text is 32-bit here).
std::string ToUtf8(const std::wstring& text);
