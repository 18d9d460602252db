#include "ui/commands/pxhtm_command.h"

#include <algorithm>
#include <array>

#include "framework/strings/wide_text.h"
#include "ui/commands/command_parsing.h"
#include "ui/window/pxhtm_base.h"

namespace {

// The targets a text may name itself; any other first part is the application's.
constexpr std::array<std::wstring_view, 8> kTargets{L"app", L"frame", L"behavior", L"shell_exec",
                                                    L"child_window", L"click_button", L"this_window", L"vps"};

}  // namespace

PxHtm_Command::PxHtm_Command(const wchar_t* text, HELEMENT element, PxHtm_Base* core) {
  if (text == nullptr) return;
  this->text = text;
  this->element = element;
  this->core = core;
  if (element) HTMLayout_UseElement(element);
  if (core) {
    window = core->GetHwnd();
  } else if (element) {
    HTMLayoutGetElementHwnd(element, &window, TRUE);
  }
  Parse();
}

PxHtm_Command::~PxHtm_Command() {
  if (element) HTMLayout_UnuseElement(element);
}

bool PxHtm_Command::Execute(HWND window) { return Execute(window, false, 0); }

std::wstring PxHtm_Command::GetName() const { return parts.size() < 2 ? std::wstring() : parts[1]; }

void PxHtm_Command::Parse() {
  if (text.starts_with(L"frame:")) plx::strings::ReplaceAllWide(text, L"frame:", L"app:");
  text = plx::ui::commands::RewriteLegacyCommand(text);
  if (text.size() > 2 && text.front() == L'{' && text.back() == L'}') {
    std::erase_if(text, [](wchar_t c) { return c == L'\n' || c == L'\t'; });
    compound = true;
    return;
  }
  if (!text.empty() && text.back() == L')') {
    const std::size_t open = text.find(L'(');
    if (open != std::wstring::npos) {
      plx::ui::commands::ParseParameterList(std::wstring_view(text).substr(open + 1, text.size() - open - 2),
                                            parameters);
      text.erase(open);
    }
  }
  parts = plx::ui::commands::SplitQuoted(text, L':');
  if (parts.empty()) return;
  if (parts.front() == L"load_page") parts.insert(parts.begin(), L"frame");
  if (std::find(kTargets.begin(), kTargets.end(), parts.front()) == kTargets.end())
    parts.insert(parts.begin(), L"app");
}

const std::wstring* PxHtm_Command::GetNamePart() const { return parts.size() < 2 ? nullptr : &parts[1]; }

void PxHtm_Command::ForgetSender() {
  if (element) HTMLayout_UnuseElement(element);
  element = nullptr;
  window = nullptr;
  core = nullptr;
}
