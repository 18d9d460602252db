#include "ui/commands/pxhtm_command.h"

PxHtm_Command::PxHtm_Command(const wchar_t* text, HELEMENT element, PxHtm_Base* core)
    : element(element), core(core) {
  if (text == nullptr) return;
  this->text = text;
  Parse();
}

PxHtm_Command::~PxHtm_Command() = default;

bool PxHtm_Command::Execute(HWND window) { return Execute(window, false, 0); }

std::wstring PxHtm_Command::GetName() const { return parts.size() < 2 ? std::wstring() : parts[1]; }

void PxHtm_Command::Parse() {}

const std::wstring* PxHtm_Command::GetNamePart() const { return parts.size() < 2 ? nullptr : &parts[1]; }

bool PxHtm_Command::Execute(HWND, bool, LPARAM) { return false; }

void PxHtm_Command::ForgetSender() {
  element = nullptr;
  window = nullptr;
  core = nullptr;
}
