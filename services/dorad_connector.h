// The connector to the product's antivirus service through which a setup run reports the task it performs
// for the service (a session started from the product UI): one process-wide, reference-counted object.
// This build has no service client, so Create answers none unless a factory is installed (tests install a
// connector double).
//
// Threading: Create and Release from any thread (one process-wide lock); the connector's own operations
// from the thread that created it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plx::services {

struct TaskStatus {
  std::int32_t state = 0;                // 1: finished
  std::optional<std::uint32_t> progress;  // none: no percentage
  std::uint32_t total = 100;
  std::wstring text;

  // The final status: finished, 100 of 100, with the result text.
  static TaskStatus Final(std::wstring result) { return {1, 100, 100, std::move(result)}; }
};

class DoradConnector {
 public:
  // Makes the connector over the product's read-only and read-write folders and a kind (2 waits for the
  // service, 3 also binds its RPC client); null when it cannot connect.
  using Factory = std::function<std::unique_ptr<DoradConnector>(const std::wstring& read_only_path,
                                                                const std::wstring& read_write_path, int kind)>;

  virtual ~DoradConnector() = default;

  // The process-wide connector, made on the first call or referenced again; null without a connection.
  static DoradConnector* Create(const std::wstring& read_only_path, const std::wstring& read_write_path, int kind);
  // Installs the factory that Create uses (null: none, Create answers null).
  static void SetFactory(Factory factory);

  // Drops one reference; the last one destroys the connector.
  void Release();

  // Remembers the task (its id and two task numbers) and reports its current status.
  virtual void SetCurrentTask(std::int32_t task_id, std::int32_t first_number, std::int32_t second_number) = 0;
  // Sends the current task's status to the service; true when it was delivered.
  virtual bool ReportTaskProgress(const TaskStatus& status) = 0;
  // Asks the service to refresh its global state (1, 0, 0 after a program update); true when the call
  // succeeded. This build binds no service client, so the connector answers false.
  virtual bool Notify(std::int32_t what, std::int32_t first, std::int32_t second) {
    static_cast<void>(what), static_cast<void>(first), static_cast<void>(second);
    return false;
  }
  // The data entry of the service's client library (the service's data for the remote configuration, 0 on
  // success, else the service's code), empty when the library offers none. The entry holds what it needs
  // itself, so it may be called after the connector was released. This build binds no client library.
  using DataEntry = std::function<std::uint32_t(std::wstring& output)>;
  virtual DataEntry GetDataEntry() { return {}; }
  // The entry point "PxsmRpcDisableSelfDefense" of the service's RPC client library, which kind 3 binds
  // (the argument's meaning is the service's; the service's status comes back), empty when the connector
  // holds no RPC binding to the service. This build binds no client library.
  using SelfDefenseEntry = std::function<std::uint32_t(std::uint32_t argument)>;
  virtual SelfDefenseEntry GetSelfDefenseEntry() { return {}; }
  // The entry point "PxsmRpcStartShields" of the same library (no arguments), empty when the connector holds
  // no RPC binding to the service or the library offers none. This build binds no client library.
  using StartShieldsEntry = std::function<void()>;
  virtual StartShieldsEntry GetStartShieldsEntry() { return {}; }
};

}  // namespace plx::services
