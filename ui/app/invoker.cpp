// The command-sequence runner: braced parts to commands, one step per posted WM_PX_SEQUENCE_STEP.
#include "ui/app/invoker.h"

#include <algorithm>

#include "ui/commands/pxhtm_command.h"

namespace {

bool LoadsPage(const PxHtm_Command& command) { return command.GetName() == L"load_page"; }

bool HoldsPageLoad(const Invoker::Sequence& sequence) {
  return std::any_of(sequence.commands.begin(), sequence.commands.end(),
                     [](const auto& command) { return LoadsPage(*command); });
}

}  // namespace

Invoker::Invoker() = default;

Invoker::~Invoker() = default;

void Invoker::Enqueue(LPCWSTR text, WPARAM wparam, HELEMENT element, PxHtm_Base* window) {
  if (!text) return;
  auto sequence = std::make_unique<Sequence>();
  sequence->id = next_sequence_id_++;
  sequence->target = target_window;
  const std::wstring_view all(text);
  for (std::size_t open = all.find(L'{'); open != std::wstring_view::npos;) {
    const std::size_t begin = open + 1;
    const std::size_t close = all.find(L'}', begin);
    const std::size_t end = close == std::wstring_view::npos ? all.size() : close;
    const std::wstring part(all.substr(begin, std::min(end - begin, kMaxPartLength)));
    auto command = std::make_unique<PxHtm_Command>(part.c_str(), element, window);
    command->sequence_id = sequence->id;
    command->invoker = this;
    sequence->commands.push_back(std::move(command));
    open = close == std::wstring_view::npos ? close : all.find(L'{', close + 1);
  }
  sequence->count = sequence->commands.size();

  if (HoldsPageLoad(*sequence))
    for (auto& [id, waiting] : sequences_)
      if (HoldsPageLoad(*waiting)) waiting->cancelled = true;

  const int id = sequence->id;
  const HWND target = sequence->target;
  sequences_[id] = std::move(sequence);
  PostMessageW(target, WM_PX_SEQUENCE_STEP, wparam, static_cast<LPARAM>(id));
}

void Invoker::StepDone(int id, const std::wstring& name, WPARAM wparam) {
  const auto found = sequences_.find(id);
  if (found == sequences_.end()) return;
  Sequence& sequence = *found->second;
  if (!sequence.commands.empty() && sequence.commands.front()->GetName() == name) {
    sequence.commands.pop_front();
    sequence.count = sequence.commands.size();
    if (!sequence.commands.empty() && !sequence.cancelled)
      PostMessageW(sequence.target, WM_PX_SEQUENCE_STEP, wparam, static_cast<LPARAM>(id));
  }
  if (sequence.commands.empty()) sequences_.erase(found);
}

PxHtm_Command* Invoker::NextStep(int id) {
  const auto found = sequences_.find(id);
  if (found == sequences_.end() || found->second->cancelled || found->second->commands.empty()) return nullptr;
  return found->second->commands.front().get();
}

const Invoker::Sequence* Invoker::FindSequence(int id) const {
  const auto found = sequences_.find(id);
  return found == sequences_.end() ? nullptr : found->second.get();
}
