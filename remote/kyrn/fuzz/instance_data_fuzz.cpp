// Fuzz target: the getters of instance data over arbitrary JSON, as a stored application document and as the
// installer's payload handed over ({"pi_data": input}). Every getter either answers or ends in the framework's
// error, and every file location answered lies inside the product's branding data folders. The paths read a
// machine: a fresh one in a temporary folder with "dorad-av" installed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <json/json.h>

#include "base/files/operations/file_content.h"
#include "framework/exceptions/exceptions.h"
#include "remote/kyrn/tests/fixtures/local_settings.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "products/lumic/lumic_paths.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/paths/folder_confinement.h"
#include "remote/kyrn/registry/object_instances.h"

namespace {

std::filesystem::path g_machine;
std::unique_ptr<plx::settings::SettingsModule> g_settings;
plx::branding::ThisProductInfo g_identity;
std::unique_ptr<plx::kyrn::ObjectInstances> g_instances;

void Remove() {
  g_instances.reset();
  g_settings.reset();
  std::error_code ignored;
  std::filesystem::remove_all(g_machine, ignored);
}

template <class F>
void Quietly(F call) {
  try {
    call();
  } catch (const plx::exceptions::detail::base&) {
  }
}

void CheckLocation(const std::wstring& location) {
  if (location.empty()) return;
  auto& paths = g_instances->GetPaths();
  const std::vector<std::wstring> folders = {paths.GetInstallBrandingDataFolder(L"dorad-av"),
                                             paths.GetProductBrandingDataFolder(L"dorad-av")};
  if (!plx::kyrn::IsInsideFolders(location, folders)) std::abort();
}

void Exercise(const Json::Value& document, plx::kyrn::ProductInstanceType type) {
  plx::kyrn::ProductInstanceDataImpl data(*g_instances, document, type, L"dorad-av");
  Quietly([&] { data.GetSchemaCategory(); });
  Quietly([&] { data.GetSchemaVersion(); });
  Quietly([&] { data.GetTemplateCategory(); });
  Quietly([&] { data.GetTemplateVersion(); });
  Quietly([&] { CheckLocation(data.GetPolicyFilePath()); });
  Quietly([&] {
    for (const auto& entry : data.GetCoreBranding()) {
      const auto& node = entry.second;  // a structured binding cannot be captured by clang's lambdas
      Quietly([&] { CheckLocation(node->GetFileLocation().value_or(L"")); });
      Quietly([&] { node->GetDownloadUrl(); });
    }
  });
  Quietly([&] {
    for (const auto& module : data.GetAppModules()) {
      module->GetManifest();
      module->GetCategory();
      // The module of a product that is not modular asks the product instance, which this registry lacks.
      Quietly([&] { CheckLocation(module->GetPolicyFilePath()); });
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_machine = std::filesystem::temp_directory_path() / ("instance_fuzz_machine_" + std::to_string(std::random_device{}()));
  plx::platform::attach_machine(g_machine);
  std::atexit(Remove);
  const std::string record = "[dorad-av]\ninstalled=1\nproduct-dir=Dorad Antivirus\n";
  plx::files::set_file_content(plx::lumic::get_product_lumic_ini_path(L"dorad-av"), record.data(), record.size(),
                               plx::files::content_create_always);
  g_settings = plx::kyrn::testing::make_local_settings(L"C:\\KyrnData", L"C:\\KyrnDefs");
  g_identity.product_id = L"dorad-av";
  g_identity.brand = plx::branding::Brand::dorad;
  plx::kyrn::ObjectInstancesConfig instances{g_settings.get()};
  instances.identity = &g_identity;
  g_instances = std::make_unique<plx::kyrn::ObjectInstances>(instances);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const char* text = reinterpret_cast<const char*>(input);
  if (!reader->parse(text, text + size, &value, nullptr)) return 0;
  Exercise(value, plx::kyrn::ProductInstanceType::Application);
  Json::Value handed;
  handed["pi_data"] = value;
  Exercise(handed, plx::kyrn::ProductInstanceType::Installer);
  return 0;
}
