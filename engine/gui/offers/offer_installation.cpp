// The installation of the accepted offers after the product's own: each accepted product's installer runs
// as the logged-on user where the product's user interface runs, its share of the main progress following
// the product's own report; a failure shows the product's box and the next product is still installed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "base/log/front_end.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/offers/offer_events.h"
#include "engine/gui/offers/setup_gui_offers.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "offers/products/kelvane.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "system/processes/launch/process_runners.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("offers", "A4D1F7C2", __LINE__);

// Deployment settings: where the maker's browser is downloaded when its installation failed, by brand.
constexpr wchar_t kBrowserDownloadUrl[] = L"https://browser.dorad.test:443/download/";
constexpr wchar_t kSisterBrowserDownloadUrl[] = L"https://browser.xal.test:443/download/";
constexpr std::uint32_t kBrowserLinkText = 11018;
// The delayed installation's first phase and its finishing install no offers; once finished they may be.
constexpr std::int32_t kFinishingFirst = 1;
constexpr std::int32_t kFinishingSecond = 2;
constexpr std::int32_t kFinished = 3;

std::wstring BrowserDownloadUrl(std::int32_t edition) {
  switch (edition) {
    case 1: case 2: case 3: case 12: case 14: case 18: case 19: case 20: case 21: case 22:
      return kBrowserDownloadUrl;
    case 15: case 16: case 17:
      return kSisterBrowserDownloadUrl;
    default:
      return {};
  }
}

// The second text of the browser's failure box: a link to its download, where the brand has one.
std::wstring BrowserLink(std::int32_t edition) {
  const std::wstring url = BrowserDownloadUrl(edition);
  std::wstring text;
  if (url.empty() || !LoadLocalizedString(kBrowserLinkText, text, 0, true)) return {};
  return L"<a id=\"link_1\" class=\"hyper\" href=\"" + url + L"\">" + text + L"</a>";
}

bool Accepted(const offering::Product& product) { return (product.offered || product.try_offer) && product.state > 0; }

// The runner of one product's installer: its description and an indeterminate bar while it runs, the main
// position following the product's own percent within `step`, and the whole step once it has ended.
offering::OfferRunner InstallRunner(ProgressCallback* progress, offering::Product& product, std::uint64_t step) {
  return [progress, &product, step](const std::wstring& program, const std::wstring& arguments, DWORD* exit_code) {
    std::uint64_t start = 0;
    if (progress) {
      progress->SetDescriptionById(static_cast<std::uint32_t>(product.installing_text_id));
      progress->SetIndeterminate(true, 0);
      start = progress->GetPosition0();
    }
    std::uint64_t rest = step;
    const systools::RunnerProgress follow = [&] {
      DWORD percent = 0;
      if (!progress || !product.GetInstallProgress(&percent)) return;
      const std::uint64_t done = step * std::min<DWORD>(percent, 100) / 100;
      const std::uint64_t position = start + done;
      progress->SetPosition0(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(position >> 32));
      rest = step - done;
    };
    bool started = systools::RunProcessWithUiToken(program, branding::GetThisUiExeName(), arguments, exit_code, follow);
    if (!started) started = systools::RunProcessPolling(program, arguments, exit_code, follow);
    if (progress) progress->AddPosition0(static_cast<std::uint32_t>(rest), static_cast<std::uint32_t>(rest >> 32));
    return started;
  };
}

bool PlainRunner(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code) {
  return systools::RunProcessAndWait(program, arguments, exit_code);
}

}  // namespace

bool SetupGuiInstallProducts(std::uint32_t amount) {
  LocalStorage* storage = SharedSetupData();
  ProgressCallback* progress = storage ? storage->progress : nullptr;
  const bool gui = GuiApplication() != nullptr;
  bool installed = false;
  std::uint64_t rest = amount;
  if (storage && storage->offer_manager) {
    if (storage->delayed_phase == kFinished) ResetOfferProducts(false);
    const auto& products = storage->offer_manager->products();
    std::uint32_t count = 0;
    for (const auto& [id, product] : products) {
      if (product && Accepted(*product)) ++count;
    }
    if (count > 0 && gui) {
      SetupGuiShowPage(kPageProgress);
      if (progress) {
        progress->EnableCancel(false);
        progress->ShowProgress(true);
      }
    }
    const std::uint64_t step = count > 0 ? amount / count : 0;
    const bool held_back = storage->delayed_phase == kFinishingFirst || storage->delayed_phase == kFinishingSecond;
    for (const auto& [id, product] : products) {
      if (!product || !Accepted(*product)) continue;
      DWORD error = 0;
      if (product->offered) {
        if (!held_back && product->Install(&error, InstallRunner(progress, *product, step)) && error == 0) {
          installed = true;
        }
      } else {
        product->ConfirmTry(&error, &PlainRunner);
        if (progress) progress->AddPosition0(static_cast<std::uint32_t>(step), static_cast<std::uint32_t>(step >> 32));
      }
      rest -= step;
      log::Info(kSite, L"The offered product {} ended with {}.", id, error);
      if (error != 0 && gui) {
        std::wstring text;
        LoadLocalizedString(static_cast<UINT>(product->failed_text_id), text, 0, true);
        const std::wstring link = id == offering::Kelvane::kId ? BrowserLink(storage->edition) : std::wstring();
        SetupGuiMessageBox(text.c_str(), L"", MB_ICONERROR, 0, link.empty() ? nullptr : link.c_str());
      }
      offer_events::SendInstall(*storage, id, error);
    }
  }
  if (progress) {
    progress->AddPosition0(static_cast<std::uint32_t>(rest), static_cast<std::uint32_t>(rest >> 32));
    progress->SetIndeterminate(false, 0);
  }
  if (!installed && gui) {
    bool failed = false;
    installed = RunUrlOfferInstaller(&failed);
  }
  return installed;
}

}  // namespace plx::mervik
