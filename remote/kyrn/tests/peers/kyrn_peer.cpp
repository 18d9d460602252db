// The other product of the suite tests: a Kyrn registry whose suite support runs as the product and suite
// mode of its command line, with its primary endpoint on the RPC transport; driven by tab-separated commands
// on standard input, each line it writes flushed.
//   kyrn_peer <primary endpoint name> <the test's endpoint name> <product id> <mode> <controlled by>
//             <instance file>
// Its events of "public.kyrn.*" go to the test's endpoint too. Its instance is the JSON document of the file.
// Lines written:
//   ready <pid>
//   served <number of instance requests answered so far>   (on each request)
//   mode <suite mode> <controlled by>, applied, failed <code> <text>
// Commands: mode, apply <instance file> (the document becomes its instance and the change is announced), exit
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/local_settings.h"
#include "remote/kyrn/tests/fixtures/product_instance_stub.h"
#include "remote/kyrn/tests/peers/peer_transport.h"
#include "tests/support/machine_files.h"
#include "tests/support/peer_lines.h"

namespace {

namespace kyrn = plx::kyrn;
namespace rpc = plx::event_routing::rpc;

using plx::testing::one_line;
using plx::testing::say;

Json::Value read_document(const std::wstring& path) {
  return plx::lumic::ParseJsonText(plx::testing::read_machine_file(path));
}

// This product's instance: the document last applied; each request for it is counted.
class peer_instance final : public plx::kyrn::testing::product_instance_stub {
 public:
  kyrn::IObjectInstances* instances = nullptr;
  Json::Value document;
  int served = 0;
  std::mutex mutex;

  std::shared_ptr<kyrn::IProductInstanceDataInternal> GetThisProductInstanceData(bool, bool) override {
    const std::lock_guard lock(mutex);
    say("served\t" + std::to_string(++served));
    return std::make_shared<kyrn::ProductInstanceDataImpl>(*instances, document, kyrn::ProductInstanceType::Application,
                                                           instances->GetBrandingLib().GetProductId());
  }
};

void reporting(const std::function<std::string()>& operation) {
  try {
    say(operation());
  } catch (const plx::exceptions::detail::base& e) {
    say("failed\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
  } catch (const std::exception& e) {
    say("failed\t-1\t" + one_line(e.what()));
  }
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

}  // namespace

int run(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    say("failed\t-1\t" + one_line(e.what()));
    return 1;
  }
}

int run(int argc, wchar_t** argv) {
  if (argc < 7) return 2;
  const rpc::endpoint_descr primary{argv[1], rpc::endpoint_kind_global, {}};
  const rpc::endpoint_descr test{argv[2], rpc::endpoint_kind_global, {}};
  plx::branding::ThisProductInfo identity;
  identity.product_id = argv[3];
  identity.brand = plx::branding::ParseProductId(identity.product_id).second;
  identity.product = plx::branding::ParseProductId(identity.product_id).first;
  const auto mode = static_cast<kyrn::SuiteMode>(std::stoi(argv[4]));
  const auto controlled_by = static_cast<plx::branding::Product>(std::stoul(argv[5]));
  std::shared_ptr<rpc::IModule> transport;
  try {
    transport = plx::kyrn::testing::start_peer_transport(primary);
    transport->GetPrimaryEndpoint()->ResendEventsTo("public.kyrn.*", test, plx::kyrn::testing::session_zero());
  } catch (const plx::exceptions::detail::base& e) {
    say("failed\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
    return 1;
  }
  const std::unique_ptr<plx::settings::SettingsModule> settings =
      plx::kyrn::testing::make_local_settings(L"C:\\KyrnPeerData", L"C:\\KyrnPeerDefs");
  peer_instance instance;
  {
    kyrn::ObjectInstancesConfig config{settings.get()};
    config.identity = &identity;
    config.product_instance = &instance;
    kyrn::ObjectInstances instances(config);
    instance.instances = &instances;
    reporting([&] {
      instance.document = read_document(argv[6]);
      instances.GetSuiteSupport().InitSuiteMode(mode, controlled_by);
      return "ready\t" + std::to_string(GetCurrentProcessId());
    });
    for (std::string line; std::getline(std::cin, line);) {
      const std::vector<std::string> f = split(line, '\t');
      if (f.empty()) continue;
      if (f[0] == "exit") break;
      if (f[0] == "mode") {
        reporting([&] {
          kyrn::ISuiteSupport& suite = instances.GetSuiteSupport();
          return "mode\t" + std::to_string(static_cast<int>(suite.GetSuiteMode())) + "\t" +
                 std::to_string(static_cast<std::uint32_t>(suite.GetControlledBy()));
        });
      } else if (f[0] == "apply" && f.size() == 2) {
        reporting([&] {
          const Json::Value document = read_document(plx::strings::to_wide_utf8(f[1]));
          {
            const std::lock_guard lock(instance.mutex);
            instance.document = document;
          }
          instances.GetSuiteSupport().NotifyProductInstanceChanged(document);
          return std::string("applied");
        });
      } else {
        say("failed\t87\tunknown command " + one_line(line));
      }
    }
  }
  transport->Close(0);
  return 0;
}
