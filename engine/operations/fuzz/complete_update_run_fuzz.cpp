// Fuzz target: the complete-update operation over arbitrary bytes. The first line is the definitions'
// "Latest" value in plxdefs.ini, the rest "CompleteUpdate.xml". Whatever the bytes: no crash, the file is
// gone afterwards, no action runs from a document without a usable action-list (and none more often than
// the document lists it), and the definitions record is either kept or renamed to "vps_windows" at a lower,
// non-zero version.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "engine/process/mervik_process.h"
#include "engine/state/actions/actions_factory_ex.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"

namespace {

using namespace plx;
using namespace plx::mervik;

int g_runs = 0;

// The one kind the operation can make here: it only counts its runs.
class CountingAction : public repository::ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"create-directory"; }
  void Load(pugi::xml_node element, repository::ActionContext& context) override { LoadCommon(element, context); }
  void Save(pugi::xml_node element) override {
    element.set_name("create-directory");
    SaveCommon(element);
  }
  std::int32_t Execute(repository::ActionContext&) override {
    ++g_runs;
    return 0;
  }
  bool IsEqual(std::shared_ptr<repository::IAction>, repository::ActionContext&) override { return false; }
};

class CountingFactory : public ActionsFactoryEx {
 public:
  CountingFactory() {
    std::vector<std::wstring> names;
    for (const auto& [name, creator] : creators()) names.push_back(name);
    for (const std::wstring& name : names) Unregister(name);
    Register<CountingAction>();
  }
};

constexpr const wchar_t* kList = L"C:\\P\\setup\\CompleteUpdate.xml";
constexpr std::int32_t kRecordVersion = 0x00200000;

MervikProcess* g_process = nullptr;

void Write(const wchar_t* path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  if (!bytes.empty()) ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void DefinePart(const std::string& part) {
  const std::string xml = "<products><pkg-defs><pkg name='pkg_" + part + "'><group name='qis_" + part +
                          "'/></pkg></pkg-defs><part-defs><part type='" + part + "'><pkg-list><pkg name='pkg_" +
                          part + "'/></pkg-list></part></part-defs><group-defs><group name='qis_" + part +
                          "'/></group-defs></products>";
  if (g_process->group_definitions()->Load(std::wstring(part.begin(), part.end()),
                                           std::vector<std::uint8_t>(xml.begin(), xml.end()), g_process->state()) != 0) {
    std::abort();
  }
}

// The counting actions the document lists under an action-list with a part.
int Listed(const std::string& document) {
  pugi::xml_document parsed;
  if (!parsed.load_buffer(document.data(), document.size())) return 0;
  int listed = 0;
  for (const pugi::xml_node list : parsed.child("actions").children("action-list")) {
    if (!list.attribute("part")) continue;
    for (const pugi::xml_node child : list.children()) {
      listed += child.type() == pugi::node_element && std::string(child.name()) == "create-directory";
    }
  }
  return listed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  repository::fuzzing::AttachFuzzMachine();
  CreateDirectoryW(L"C:\\P", nullptr);
  CreateDirectoryW(L"C:\\P\\setup", nullptr);
  CreateDirectoryW(L"C:\\P\\defs", nullptr);
  g_process = new MervikProcess();
  g_process->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
  g_process->state().mActionsFactory = std::make_shared<CountingFactory>();
  g_process->SetGroupDefinitions(std::make_unique<GroupDefinitions>());
  for (const char* part : {"setup", "program", "vps"}) DefinePart(part);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string latest = line_end == std::string::npos ? std::string() : input.substr(0, line_end);
  const std::string document = line_end == std::string::npos ? input : input.substr(line_end + 1);
  Write(L"C:\\P\\defs\\plxdefs.ini", "[Definitions]\r\nLatest=" + latest + "\r\n");
  Write(kList, document);

  SetupIni& ini = g_process->setup_state().setup_ini;
  ini.real_edition = 1;
  PartVersion& vps = ini.parts[L"vps"].current;
  vps.name = L"vps_win32";
  vps.version = kRecordVersion;

  g_runs = 0;
  g_process->PerformCompleteUpdate();

  if (GetFileAttributesW(kList) != INVALID_FILE_ATTRIBUTES) std::abort();
  if (g_runs > Listed(document)) std::abort();
  const PartVersion& after = ini.parts[L"vps"].current;
  const bool kept = after.name == L"vps_win32" && after.version == kRecordVersion;
  const bool renamed = after.name == L"vps_windows" && after.version != 0 &&
                       static_cast<std::uint32_t>(after.version) < static_cast<std::uint32_t>(kRecordVersion);
  if (!kept && !renamed) std::abort();
  if (ini.new_edition != -1 || ini.edition != ini.real_edition) std::abort();
  return 0;
}
