// Fuzz target: the zip and the 7z extractor over an arbitrary archive file on a fresh machine. Nothing may
// fault, and nothing may be written outside the folder each extracts into; the folders are removed after
// every input.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "packages/archive/seven_zip_extractor.h"
#include "packages/archive/unzip.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"

namespace {

std::set<std::string> TopLevelNames(const std::filesystem::path& drive) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(drive)) names.insert(item.path().filename().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx;
  const std::filesystem::path drive = platform::current_machine().drive_root(L'C');
  // What a fresh machine keeps on its drive, the input file and the two target folders; an entry that left
  // its target would add a name beside them.
  static const std::set<std::string> allowed = [&] {
    std::set<std::string> names = TopLevelNames(drive);
    names.insert({"in.bin", "zip", "7z"});
    return names;
  }();
  const HANDLE file =
      CreateFileW(L"C:\\in.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) || written != size) std::abort();
  CloseHandle(file);

  packers::UnzipFileToDirectory(L"C:\\in.bin", L"C:\\zip");
  try {
    packers::seven_zip_extractor(L"C:\\in.bin").ExtractAll(L"C:\\7z");
  } catch (const packers::extractor_exception&) {
  }
  for (const std::string& name : TopLevelNames(drive)) {
    if (!allowed.contains(name)) std::abort();
  }
  std::filesystem::remove_all(drive / "zip");
  std::filesystem::remove_all(drive / "7z");
  return 0;
}
