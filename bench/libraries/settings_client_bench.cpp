// 1,000 reads of distinct properties by a client-mode settings module through the settings server of a second
// process (the settings peer program in mode 13; its cache emptied before each round, so every read reaches its
// store), against the same reads by a server-mode module from its own stores with its cache emptied the same
// way. Each client read is one request and one reply over the RPC transport.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "routing/rpc/rpc_module.h"

extern char** environ;

namespace {

namespace settings = plx::settings;
namespace rpc = plx::event_routing::rpc;

const int k_reads = plx::bench::sized(1000, 100);
const std::wstring k_root = L"C:\\ProgramData\\SettingsClientBench";

std::wstring folder(const wchar_t* side) { return k_root + L"\\" + side; }

void write_settings(const std::wstring& where, int offset) {
  CreateDirectoryW(k_root.c_str(), nullptr);
  CreateDirectoryW(where.c_str(), nullptr);
  std::string text = "[Bench]\r\n";
  for (int i = 0; i < k_reads; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i + offset) + "\r\n";
  const std::wstring file = where + L"\\settings.ini";
  plx::files::set_file_content(file, text.data(), text.size(), plx::files::content_create_always);
}

const std::vector<settings::PropertyPath>& paths() {
  static const std::vector<settings::PropertyPath> all = [] {
    std::vector<settings::PropertyPath> made;
    for (int i = 0; i < k_reads; ++i) made.emplace_back(L"pxcfg://settings/Bench/Key" + std::to_wstring(i));
    return made;
  }();
  return all;
}

settings::Config config_of(const std::wstring& where, std::uint32_t mode) {
  settings::Config config;
  config.dataFolder = where;
  config.definitionsFolder = where;
  config.mode = mode;
  config.rpcMarshalingIntoService = false;
  return config;
}

// The server process, driven on its standard input; this process's transport module, with the server as the
// resend target of its settings requests.
class server_process {
 public:
  server_process() {
    plx::bench::attach_machine();
    setenv("DORAD_MACHINE_ROOT", plx::platform::current_machine().root().c_str(), 1);
    write_settings(folder(L"Server"), 0);
    write_settings(folder(L"Client"), 1000000);  // a local answer would show in the values
    const std::string tag = std::to_string(::getpid());
    const std::wstring server = L"bench-settings-" + std::wstring(tag.begin(), tag.end()) + L"-server";
    const std::wstring client = L"bench-settings-" + std::wstring(tag.begin(), tag.end()) + L"-client";
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self(4096, '\0');
    self.resize(static_cast<std::size_t>(std::max<ssize_t>(::readlink("/proc/self/exe", self.data(), self.size()), 0)));
    std::string program = self.substr(0, self.rfind('/') + 1) + "settings_server_partner";
    std::string mode = "13";
    const std::wstring server_folder = folder(L"Server");
    std::string where(server_folder.begin(), server_folder.end());
    std::string name(server.begin(), server.end());
    std::string trust = "all";
    char* argv[] = {program.data(), mode.data(), where.data(), name.data(), trust.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    if (answer("ready").empty()) std::abort();

    transport_ = rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({client, rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
    endpoint_ = transport_->GetPrimaryEndpoint();
    endpoint_->ResendTo("app.settings.*", {server, rpc::endpoint_kind_global, {}},
                        [](rpc::notification_type, const std::string&, const plx::event_routing::routing_parameters&) {
                          return std::vector<std::uint32_t>{0};
                        });
  }
  ~server_process() {
    endpoint_.reset();
    transport_->Close(0);
    std::fputs("exit\n", to_);
    std::fclose(to_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::fclose(from_);
  }

  // Empties the server's cache: a repeated server mode clears it and keeps its handlers.
  void cool() {
    std::fputs("mode\t13\n", to_);
    std::fflush(to_);
    answer("mode");
  }

 private:
  // The next line starting with `word` (log lines on the way are skipped); empty at the end of the output.
  std::string answer(const std::string& word) {
    char line[4096];
    while (std::fgets(line, sizeof line, from_)) {
      if (std::string(line).rfind(word, 0) == 0) return line;
    }
    return {};
  }

  pid_t pid_ = 0;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  std::shared_ptr<rpc::IModule> transport_;
  std::shared_ptr<rpc::IRpcEndpoint> endpoint_;
};

server_process& server() {
  static server_process s;
  return s;
}

// One round of the 1,000 reads; false when a value is not the server's.
bool read_all(settings::SettingsModule& module) {
  const auto& all = paths();
  for (int i = 0; i < k_reads; ++i) {
    std::int32_t value = -1;
    if (module.GetPropertyOrDefaultInt32(all[static_cast<std::size_t>(i)], &value) != 0 || value != i) return false;
  }
  return true;
}

void client_reads_ours(benchmark::State& state) {
  server_process& s = server();
  settings::SettingsModule client(config_of(folder(L"Client"), settings::Client | settings::DoradIntegration));
  for (auto _ : state) {
    state.PauseTiming();
    s.cool();
    state.ResumeTiming();
    if (!read_all(client)) {
      state.SkipWithError("a read was not answered by the server");
      break;
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * k_reads);
}

void server_reads_reference(benchmark::State& state) {
  server();  // the same machine and files
  // Lives only for this side's runs: its handlers would otherwise answer the client's requests in this process.
  settings::SettingsModule own(config_of(folder(L"Server"), settings::Local | settings::Server | settings::DoradIntegration));
  for (auto _ : state) {
    state.PauseTiming();
    own.InvalidatePropertyCache();
    state.ResumeTiming();
    if (!read_all(own)) {
      state.SkipWithError("a value is missing");
      break;
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * k_reads);
}

}  // namespace

BENCHMARK(client_reads_ours)->Name("settings_client_read_1000/ours")->UseRealTime();
BENCHMARK(server_reads_reference)->Name("settings_client_read_1000/reference")->UseRealTime();
