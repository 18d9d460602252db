// The toaster manager's list: creation through the factory, the maximum count, ids, closing and destroying.
#include "ui/common/popups/toaster_manager.h"

#include "base/log/front_end.h"

#define TOASTER_MANAGER_SITE ::plx::log::LogSite("common_ui", "5D0C8A3F", __LINE__)

namespace plx::common_ui::popups {

namespace {

// Ids the manager assigns, for the whole process.
std::atomic<std::uint64_t> next_automatic_id{0};

// The list may hold one more than the maximum for a toaster of priority 2.
constexpr std::size_t kPriorityListLimit = 6;

}  // namespace

ToasterManager::~ToasterManager() { DestroyAll(); }

std::vector<std::shared_ptr<IToaster>>::iterator ToasterManager::Find(const IToaster* toaster) {
  for (auto at = toasters_.begin(); at != toasters_.end(); ++at) {
    if (at->get() == toaster) return at;
  }
  return toasters_.end();
}

std::shared_ptr<IToaster> ToasterManager::DoToasterMessage(const PopupParams& params) {
  const lock guard(lock_);
  std::shared_ptr<PopupParams> clone(params.Clone());
  if (!clone) return nullptr;
  // Only toaster params can be shown; other popup params have no factory to create a toaster with.
  std::shared_ptr<ToasterParams> toaster_params = std::dynamic_pointer_cast<ToasterParams>(clone);
  if (!clone->id.empty()) {
    if (std::shared_ptr<IToaster> existing = FindToaster(clone->id)) {
      existing->UpdateParams(toaster_params);
      return existing;
    }
  }
  const std::int32_t maximum = max_toasters_.load();
  const std::size_t listed = toasters_.size();
  const bool priority = toaster_params && toaster_params->priority == ToasterParams::kPriorityBeyondMaximum;
  if (static_cast<std::int64_t>(listed) < maximum || (priority && listed < kPriorityListLimit)) {
    if (!toaster_params || !toaster_params->factory) {
      plx::log::Error(TOASTER_MANAGER_SITE, "CreateDefaultToster is not supported anymore: params elm: {}  url {}",
                      toaster_params ? toaster_params->element_id : -1, clone->url);
      return nullptr;
    }
    std::shared_ptr<IToaster> created = toaster_params->factory->Create();
    if (!created) return nullptr;
    const std::wstring id = clone->id.empty() ? std::to_wstring(next_automatic_id++) : clone->id;
    created->SetId(id);
    toasters_.push_back(created);
    created->SetParams(toaster_params);
    return created;
  }
  plx::log::Warning(TOASTER_MANAGER_SITE, "ToasterManager::DoToasterMessage - max toasters count reached: {}. Toaster id: {}",
                    maximum, clone->id.substr(0, 50));
  return nullptr;
}

std::shared_ptr<IToaster> ToasterManager::FindToaster(const std::wstring& id) {
  const lock guard(lock_);
  for (const std::shared_ptr<IToaster>& toaster : toasters_) {
    if (toaster->GetId() == id) return toaster;
  }
  return nullptr;
}

bool ToasterManager::HasToasters(const std::wstring& id) {
  const lock guard(lock_);
  return id.empty() ? !toasters_.empty() : FindToaster(id) != nullptr;
}

void ToasterManager::SetMaxToastersCount(std::int32_t count) {
  plx::log::Info(TOASTER_MANAGER_SITE, "ToasterManager::SetMaxToastersCount: {}", count);
  max_toasters_.store(count);
}

void ToasterManager::SetDurationConfig(const DurationConfig& config) {
  plx::log::Info(TOASTER_MANAGER_SITE, "ToasterManager::SetDurationConfig: totalDuaration {}sec, restoreDuration {}sec",
                 config.total.load(), config.restore.load());
  durations_ = config;
}

void ToasterManager::OnToasterClosed(IToaster* toaster) {
  const lock guard(lock_);
  if (destroying_) return;
  const auto at = Find(toaster);
  if (at != toasters_.end()) toasters_.erase(at);
  Rearrange();
}

void ToasterManager::RemoveToaster(IToaster* toaster) {
  const lock guard(lock_);
  const auto at = Find(toaster);
  if (at != toasters_.end()) toasters_.erase(at);
}

void ToasterManager::DestroyAll() {
  const lock guard(lock_);
  destroying_ = true;
  // A copy: a window's destruction may reach back into the list.
  const std::vector<std::shared_ptr<IToaster>> listed = toasters_;
  for (const std::shared_ptr<IToaster>& toaster : listed) {
    if (const HWND window = toaster->GetHwnd()) DestroyWindow(window);
  }
  toasters_.clear();
  destroying_ = false;
}

}  // namespace plx::common_ui::popups
