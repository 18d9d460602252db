// The progress page: the listener's store, the 150 ms copy into the page, the taskbar button's progress and
// the choice between the window, the toaster and the notification-area icon.
#include "ui/setup/pages/progress/px_behav_progress.h"

#include <algorithm>
#include <string>

#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/pages/progress/progress_elements.h"
#include "ui/setup/pages/progress/setup_tray_icon.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/toaster/progress_wnd.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr std::int32_t kInstallation = 1;
constexpr std::int32_t kProgressDialog = 1;
// Values of start_type, which records how the progress is presented; attached reads it, and
// SyncToPage and ShowProgressWindow overwrite it.
constexpr std::int32_t kStartHidden = 2;
constexpr std::int32_t kStartProgressShown = 3;
constexpr std::int32_t kStartTrayIcon = 4;
// Compared with finishing_stage, not with start_type, although 3 is also a value of the latter.
constexpr std::int32_t kInstallVariantHidden = 3;

// Screen readers announce the page once per process, when its title first gets the focus state.
bool g_focus_title = true;

// Accepts null and answers false, so callers can pass Storage() on unchecked.
bool IsEdition21Or22(const LocalStorage* storage) {
  return storage && (storage->edition == 21 || storage->edition == 22);
}

bool IsInstallation(const LocalStorage* storage) { return storage && storage->install_type == kInstallation; }

// The styles are set together and followed by a single update, so the element is not redrawn with
// half of them. The value pointers need to last just for the call.
void SetStyles(HELEMENT element, std::initializer_list<std::pair<const char*, const wchar_t*>> styles) {
  if (!element) return;
  for (const auto& [name, value] : styles) HTMLayoutSetStyleAttribute(element, name, value);
  HTMLayoutUpdateElement(element, TRUE);
}

}  // namespace

PxBehav_Progress::PxBehav_Progress() : PxBehav_Setup("PxBehav_Progress", kSubscription) {}

// Repeats the clean-up of detached for a page destroyed without it. The listener registration
// holds a bare `this`, so it must not outlive the object.
PxBehav_Progress::~PxBehav_Progress() {
  setup_tray::Remove();
  if (LocalStorage* storage = Storage(); storage && storage->progress) storage->progress->RemoveListener(this);
  toaster_.reset();
}

void PxBehav_Progress::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!element) return;
  // Forgets what an earlier attachment displayed, so the next copy writes whatever differs from
  // the defaults. incoming_ keeps its values.
  shown_ = Values{};
  // The callback captures `this`, which is why detached has to stop the timer.
  copy_timer_ = StartGuiTimer(kCopyPeriodMs, [this] { SyncToPage(); });

  LocalStorage* storage = Storage();
  // The mode the page was shown in decides where the progress goes; the copy below may already hide it all
  // (install variant 3), which must not turn the icon into a shown window.
  const std::int32_t start_type = storage ? storage->start_type : 0;
  if (storage && storage->progress) {
    // Picks up the progress already made, so a page opened at 40 percent starts there and does not
    // wait for the next report.
    const std::int32_t main_percent = storage->progress->GetPercent0();
    {
      // The inner scope releases the lock before SyncToPage, which takes it again; std::mutex is
      // not recursive, so holding it would deadlock.
      std::lock_guard<std::mutex> guard(lock_);
      incoming_.main_percent = static_cast<std::uint32_t>(main_percent);
    }
    SyncToPage();
    storage->progress->AddListener(this);
  }
  setup_progress::SetTaskbarState(TBPF_NORMAL);
  if (IsEdition21Or22(storage) && IsInstallation(storage)) ShowElement("minimize", true);
  if (IsInstallation(storage)) {
    // With start_type 4 just the tray icon is made and the window is left alone. Other values take
    // the same path as the broadcast, which shows the window or a toaster and sets start_type to
    // 3.
    if (start_type == kStartTrayIcon) {
      setup_tray::Create(SetupWindowHandle());
    } else {
      OnBroadcast(SetupWindowHandle(), kShowProgressCode);
    }
  }
}

void PxBehav_Progress::detached(HELEMENT element) {
  LocalStorage* storage = Storage();
  // The listener goes first, so the engine stops reporting to this page before the timer and the
  // windows are taken down.
  if (storage && storage->progress) storage->progress->RemoveListener(this);
  setup_progress::SetTaskbarState(TBPF_NOPROGRESS);
  KillGuiTimer(copy_timer_);
  copy_timer_ = 0;
  // Mirrors attached, which creates the toaster and the icon for installations alone.
  if (IsInstallation(storage)) {
    toaster_.reset();
    setup_tray::Remove();
  }
  PxBehav_Setup::detached(element);
}

void PxBehav_Progress::init() {
  PxBehav_Setup::init();
  const LocalStorage* storage = Storage();
  if (!storage) return;
  // Gives the opening title for the kind of operation; a later SetTitle replaces it through
  // SyncToPage. An unknown type leaves the title as it is.
  switch (storage->install_type) {
    case 1:
      if (IsEdition21Or22(storage)) {
        SetElementIds("page_title", 2606);
        // For editions 21 and 22 the second title depends on the stage: 2 or 3 gives string 2612,
        // and other stages give 2611.
        const bool hidden_variant = storage->finishing_stage == 2 || storage->finishing_stage == 3;
        SetElementIds("page_title_2", hidden_variant ? 2612 : 2611);
      } else {
        SetElementIds("page_title", 1800);
      }
      break;
    case 2: SetElementIds("page_title", 1801); break;
    case 3: SetElementIds("page_title", 1802); break;
    case 4: SetElementIds("page_title", 1803); break;
    case 5: SetElementIds("page_title", 1804); break;
    default: break;
  }
}

// Brings the page in line with the listener's latest values. The listener methods write incoming_
// under the lock and never touch elements; this runs on the GUI timer, compares a copy with shown_
// and writes just the differences. shown_ needs no lock, because the listener side does not use
// it.
void PxBehav_Progress::SyncToPage() {
  if (g_focus_title) {
    if (HELEMENT title = FindElement("page_title")) HTMLayoutSetElementState(title, STATE_FOCUS, 0, TRUE);
    g_focus_title = false;
  }
  Values copy;
  {
    // The lock covers the copy alone, so the engine's reports never wait for the page to be drawn.
    std::lock_guard<std::mutex> guard(lock_);
    copy = incoming_;
  }
  // Until SetTitle is called, both sides hold the same default, so the title set by init is not
  // overwritten.
  if (copy.title != shown_.title) {
    shown_.title = copy.title;
    setup_progress::SetTextValue(FindElement("page_title"), shown_.title);
  }
  if (copy.description != shown_.description) {
    shown_.description = copy.description;
    setup_progress::SetTextValue(FindElement("description"), shown_.description);
  }
  // The secondary percent is written while the main one stands still, for example as "[37%] |". A
  // secondary value of 0 is not written.
  if (copy.main_percent == shown_.main_percent) {
    if (copy.secondary_percent != shown_.secondary_percent && copy.secondary_percent != 0) {
      shown_.secondary_percent = std::min(copy.secondary_percent, setup_progress::kMaxPercent);
      if (!copy.indeterminate) {
        setup_progress::SetTextValue(FindElement("progress_syncer"), L"[" + std::to_wstring(shown_.secondary_percent) + L"%] |");
        ShowElement("progress_syncer", true);
      }
    }
  } else {
    shown_.main_percent = setup_progress::ShowPercent(FindElement("progress"), FindElement("percent"), copy.main_percent);
    if (HELEMENT bar = FindElement("progress")) {
      // The tooltip is refreshed along with the percent and takes the description from the same
      // copy, so the two belong together.
      HTMLayoutSetAttributeByName(bar, "tooltip", copy.description.c_str());
      HTMLayoutUpdateElement(bar, TRUE);
    }
    if (copy.main_percent != copy.secondary_percent) {
      HELEMENT syncer = FindElement("progress_syncer");
      setup_progress::SetTextValue(syncer, L"");
      if (syncer) HTMLayoutSetAttributeByName(syncer, "hidden", L"");
    }
  }
  if (copy.bar_visible != shown_.bar_visible) {
    shown_.bar_visible = copy.bar_visible;
    ShowElement("progress_div", shown_.bar_visible != 0);
  }
  // The value is compared as well, so a change of it alone also runs this block.
  if (copy.indeterminate != shown_.indeterminate || copy.indeterminate_value != shown_.indeterminate_value) {
    shown_.indeterminate = copy.indeterminate;
    shown_.indeterminate_value = copy.indeterminate_value;
    const bool on = shown_.indeterminate != 0;
    // Switched off, the indicator shrinks to zero size and margins, so it takes up no room beside
    // the bar.
    SetStyles(FindElement("unlimited_progress"), {{"width", on ? L"25px" : L"0px"},
                                                  {"height", on ? L"25px" : L"0px"},
                                                  {"margin-top", on ? L"5px" : L"0px"},
                                                  {"margin-right", on ? L"10px" : L"0px"}});
    ShowElement("progress_syncer", !on);
  }
  if (copy.cancel_allowed != shown_.cancel_allowed) {
    shown_.cancel_allowed = copy.cancel_allowed;
    const bool allowed = shown_.cancel_allowed != 0;
    // Editions 21 and 22 hide "cancel" and make "close" invisible while it keeps its space. Other
    // editions leave "cancel" visible but disabled and hide "close".
    if (IsEdition21Or22(Storage())) {
      ShowElement("cancel", allowed);
      SetStyles(FindElement("close"), {{"visibility", allowed ? L"visible" : L"hidden"}});
    } else {
      EnableElement("cancel", allowed);
      ShowElement("close", allowed);
    }
  }
  for (const char* id : {"progress_syncer", "description"})
    if (HELEMENT e = FindElement(id)) HTMLayoutSetAttributeByName(e, "hidden", L"");
  // Runs on every pass, so at stage 3 a window shown in the meantime is hidden again within about
  // 150 ms. It also overwrites start_type, which is why attached reads that value before its first
  // copy.
  if (LocalStorage* storage = Storage(); storage && storage->finishing_stage == kInstallVariantHidden) {
    storage->start_type = kStartHidden;
    if (HWND window = SetupWindowHandle()) ShowWindow(window, SW_HIDE);
  }
}

bool PxBehav_Progress::OnBroadcast(HWND window, UINT code) {
  // False tells the sender that this page did not handle the code.
  if (code != kShowProgressCode) return false;
  ShowProgressWindow(window);
  return true;
}

void PxBehav_Progress::ShowProgressWindow(HWND window) {
  LocalStorage* storage = Storage();
  // The window and the toaster exclude each other. Without setup data the toaster is chosen.
  if (storage && storage->progress_type == kProgressDialog) {
    ShowWindow(window, SW_SHOW);
  } else {
    ShowWindow(window, SW_HIDE);
    SetupApp* app = SetupApp::Current();
    // A repeated call replaces the page's toaster, and the page gives up its reference to the
    // previous one.
    toaster_ = std::make_shared<ProgressWnd>(app ? app->GetToasterManager() : nullptr);
    toaster_->ShowToaster();
  }
  // Records that the progress is now shown, whichever of the two forms was used.
  if (storage) storage->start_type = kStartProgressShown;
}

// Handles the document loaded into "install_frame": sizes and places the frame from the document's
// own body attributes, then reveals the surrounding div. Without that frame it does nothing.
void PxBehav_Progress::OnDocumentLoaded(UINT uid, HWND window) {
  HELEMENT root = nullptr;
  if (HTMLayoutGetRootElement(window, &root) != HL_OK || !root) return;
  HELEMENT frame = plx::ui::window::FirstVisited(root, nullptr, "id", L"install_frame");
  if (!frame) return;
  HELEMENT first = nullptr;
  const LocalStorage* storage = Storage();
  // Compares UIDs because other documents in the window report their loading as well; just the
  // frame's first child may set its size.
  if (HTMLayoutGetNthChild(frame, 0, &first) == HL_OK && first && plx::ui::window::UidOf(first) == uid &&
      IsInstallation(storage)) {
    HELEMENT body = plx::ui::window::FirstVisited(first, "body", nullptr, nullptr);
    // The whole attribute has to be a number: "600" gives 600, while "600px" and a missing
    // attribute give -1, which the check below takes as no size.
    const auto number = [body](const char* name) {
      const std::wstring text = plx::ui::window::AttributeText(body, name);
      if (text.empty()) return -1L;
      wchar_t* end = nullptr;
      const long value = std::wcstol(text.c_str(), &end, 10);
      return end && *end == L'\0' ? value : -1L;
    };
    const long width = body ? number("initial_width") : -1;
    const long height = body ? number("initial_height") : -1;
    if (width >= 0 && height >= 0) {
      // Named strings, because SetStyles receives bare pointers into them.
      const std::wstring w = std::to_wstring(width) + L"px";
      const std::wstring h = std::to_wstring(height) + L"px";
      const std::uint16_t language = storage->language;
      // Arabic, Hebrew, Urdu and Persian lay out from the right, so the 50% margin moves to that
      // side.
      const bool right_to_left = language == 1025 || language == 1037 || language == 1056 || language == 1065;
      SetStyles(frame, {{"width", w.c_str()},
                        {"height", h.c_str()},
                        {"margin-top", L"50%"},
                        {right_to_left ? "margin-right" : "margin-left", L"50%"}});
    } else {
      // Taken when either size is missing: a width of 600 without a height leaves the frame's size
      // alone and just removes its top margin.
      SetStyles(frame, {{"margin-top", L"0px"}});
    }
  }
  if (HELEMENT div = plx::ui::window::FirstVisited(root, nullptr, "id", L"install_frame_div")) {
    // A null value removes the attribute. This comes after the sizing, so the frame does not
    // appear first in its old place, and it also runs when the size was not touched.
    HTMLayoutSetAttributeByName(div, "hidden", nullptr);
    HTMLayoutUpdateElement(div, TRUE);
  }
}

// Like the other listener methods, it just stores the value for the next copy: of two titles
// within one timer period, the later is displayed. The text is copied, so the caller's buffer may
// go away, and null counts as empty.
void PxBehav_Progress::SetTitle(plx::mervik::ProgressCallback*, const wchar_t* text) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.title = text ? text : L"";
}

void PxBehav_Progress::SetDescription(plx::mervik::ProgressCallback*, const wchar_t* text) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.description = text ? text : L"";
}

void PxBehav_Progress::SetProgress(plx::mervik::ProgressCallback*, std::int32_t percent1, std::int32_t percent0) {
  // The secondary percent comes first in the arguments: (30, 70) means secondary 30 and main 70.
  // One lock covers both, so a copy never pairs an old value with a new one.
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.secondary_percent = static_cast<std::uint32_t>(percent1);
  incoming_.main_percent = static_cast<std::uint32_t>(percent0);
}

void PxBehav_Progress::ShowProgress(plx::mervik::ProgressCallback*, bool show) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.bar_visible = show ? 1 : 0;
}

void PxBehav_Progress::SetIndeterminate(plx::mervik::ProgressCallback*, bool indeterminate, std::int32_t value) {
  // The flag and its value change under one lock, since SyncToPage compares them as a pair.
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.indeterminate = indeterminate ? 1 : 0;
  incoming_.indeterminate_value = value;
}

void PxBehav_Progress::EnableCancel(plx::mervik::ProgressCallback*, bool enable) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.cancel_allowed = enable ? 1 : 0;
}

// Notifications carry nothing that this page displays.
void PxBehav_Progress::Notify(std::int32_t) {}
