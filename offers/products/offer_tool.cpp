// The runs of the offer tool and the plain runner (see product.h).
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/generic_file/generic_file.h"
#include "base/signing/signature_check.h"
#include "offers/product_manager.h"
#include "platform/windows.h"

namespace plx::offering {

namespace {

// The check of the engine's own package files.
constexpr DWORD kSignatureMode = 2;

}  // namespace

bool RunPlain(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code) {
  std::wstring command_line = L"\"" + program + L"\"";
  if (!arguments.empty()) command_line += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    if (exit_code) *exit_code = GetLastError();
    return false;
  }
  CloseHandle(process.hThread);
  if (exit_code) {
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, exit_code)) *exit_code = GetLastError();
  }
  CloseHandle(process.hProcess);
  return true;
}

const std::wstring& Product::ToolPath() const {
  static const std::wstring none;
  return owner_ ? owner_->tool_path : none;
}

std::wstring Product::ConfigDefForTool() const {
  const std::wstring folder = files::get_parent_directory(ToolPath());
  std::wstring path = files::combine_path(folder, L"config.def");
  if (!files::file_exists(path)) path = files::combine_path(files::get_parent_directory(folder), L"config.def");
  return files::file_exists(path) ? path : std::wstring();
}

bool Product::RunTool(const wchar_t* operation, const std::wstring& arguments, DWORD& code,
                      const OfferRunner& runner) const {
  if (!runner) throw std::bad_function_call();
  const std::wstring& tool = ToolPath();
  bool started = false;
  // The tool runs elevated and may lie in the setup folder: it is held open against writers from its check
  // until it has ended, so that what starts is what was checked.
  root::CGenericFile file;
  const DWORD opened = root::OpenForSignatureCheck(file, tool.c_str());
  if (opened != ERROR_SUCCESS) {
    code = opened;
  } else if (!root::DSA_FileVerifyWithSigCompare(nullptr, nullptr, &file, kSignatureMode | 0x1000, nullptr, nullptr,
                                                 nullptr)) {
    log::Warning(site_, L"The offer tool '{}' does not carry a valid signature and is not started.", tool);
    code = ERROR_INVALID_IMAGE_HASH;
  } else {
    started = runner(tool, arguments, &code);
  }
  log::Debug(site_, L"{} '{}' returned {}, code {}", operation, arguments, started ? 1u : 0u, code);
  return started;
}

bool Product::Check(const wchar_t* operation, const std::wstring& arguments, DWORD* reasons_out,
                    const OfferRunner& runner) {
  DWORD code = static_cast<DWORD>(reasons);
  check_ran = RunTool(operation, arguments, code, runner);
  reasons = static_cast<std::int32_t>(code);
  if (reasons_out) *reasons_out = code;
  return check_ran && code == 0;
}

bool Product::RunInstall(const std::wstring& arguments, DWORD* exit_code, const OfferRunner& runner) {
  DWORD code = static_cast<DWORD>(install_return);
  install_tried = RunTool(L"Install", arguments, code, runner);
  install_return = static_cast<std::int32_t>(code);
  if (exit_code) *exit_code = code;
  return install_tried && code == 0;
}

}  // namespace plx::offering
