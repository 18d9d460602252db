// The machine's registry store: one SQLite database (<root>/registry.db, WAL mode) that every process of the
// machine opens. This process keeps one connection per machine with its prepared statements. Each API call is
// one transaction (one read lock for all its queries rather than one per query): a call that writes takes the
// write lock (BEGIN IMMEDIATE) before it resolves its key, since a read transaction upgraded to a write fails
// with a busy snapshot once another process wrote. A write records the change in the change log and bumps the
// kernel region's registry_seq once the outermost transaction committed, so that watchers in every process
// look at the log.
//
// Thread safety: hold `mutex` around every use of the connection, its statements and the cached keys.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform {
class machine;
}  // namespace plx::platform

namespace plx::platform::detail {

class kernel_mapping;

// Thrown inside the registry code to end an operation with a Windows code; the API entry catches it.
struct registry_failure {
  LSTATUS code;
};

// Internal change kind of a deleted key: fires the key's own watchers whatever their filter.
constexpr DWORD k_change_deleted = 0x100;
// Internal change kind: every key below the logged key is deleted (one entry however large the tree, so that a
// big deletion cannot push its own entries out of the log before watchers read them).
constexpr DWORD k_change_below_deleted = 0x200;

// A key as the registry code addresses it.
struct key_ref {
  std::int64_t id = 0;
  std::string ids;                 // "/1/2/9/": ids from \Registry down, for subtree matching
  std::vector<std::wstring> path;  // upper-cased names below \Registry, e.g. MACHINE, SOFTWARE
  bool is_volatile = false;
  bool merged_classes = false;              // opened through HKEY_CLASSES_ROOT
  std::vector<std::wstring> classes_path;   // upper-cased path below Software\Classes when merged
};

class registry_store;

// A cached prepared statement, reset when the query object goes away.
class query {
 public:
  query(registry_store& store, const char* sql);
  ~query();
  query(const query&) = delete;
  query& operator=(const query&) = delete;
  query& bind(int index, std::int64_t value);
  query& bind(int index, std::string_view text);
  query& bind_blob(int index, const void* data, std::size_t bytes);
  query& bind_null(int index);
  // True while a row is available; throws registry_failure on an error.
  bool step();
  void run() { step(); }
  std::int64_t i64(int column);
  std::string text(int column);
  std::vector<std::uint8_t> blob(int column);
  bool is_null(int column);

 private:
  sqlite3_stmt* stmt_;
  sqlite3* db_;
};

class registry_store {
 public:
  // Opens the store of a machine, creating the schema and base keys when the database is new. Volatile keys
  // of earlier boots are dropped.
  explicit registry_store(const machine& m);
  ~registry_store();
  registry_store(const registry_store&) = delete;
  registry_store& operator=(const registry_store&) = delete;

  std::recursive_mutex mutex;

  sqlite3* db() { return db_; }
  sqlite3_stmt* statement(const char* sql);
  void exec(const char* sql);

  // Transactions nest. Entering: no transaction open, BEGIN (read) or BEGIN IMMEDIATE (write); a write inside
  // a write, a savepoint; a read inside anything, nothing; a write inside a read, the read transaction ends
  // and a write one begins (the caller looks again at what it read, as create_key does), and leaving it
  // begins a read transaction again. Leaving with `keep` false undoes the level's changes; it never throws
  // then, since it runs while a failure unwinds.
  enum class level { none, read, write, savepoint, upgraded };
  level enter(bool write);
  void leave(level how, bool keep);
  // Rolls back whatever transaction is open (the top-level failure paths).
  void rollback();
  // Records a change for watchers (inside a write transaction).
  void record_change(const std::string& ids, DWORD kind);
  // Tells every process of the machine that the change log grew: at once outside a write transaction, else
  // when the outermost one commits (a watcher must find the change in the log when it looks).
  void announce();

  std::uint64_t now_filetime() const;
  const std::string& boot_id() const { return boot_id_; }
  bool is_64bit_os() const { return is_64bit_os_; }
  bool is_wow64() const { return is_wow64_; }
  const std::wstring& user_sid() const { return user_sid_; }
  std::int64_t root_id() const { return root_id_; }
  // True when the database had no keys yet when it was opened.
  bool fresh() const { return fresh_; }
  void set_root_id(std::int64_t id) {
    root_id_ = id;
    fresh_ = false;
  }
  key_ref root_ref() const;

  // Cached references of predefined keys (resolved once per connection).
  std::optional<key_ref> hkcu, hkcc, hku, hklm, hklm_classes, hkcu_classes;

  // The kernel mapping used to announce changes; set on the first announcement.
  std::shared_ptr<kernel_mapping> mapping;

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  std::string boot_id_;
  bool is_64bit_os_;
  bool is_wow64_;
  std::wstring user_sid_;
  std::int64_t root_id_ = 1;
  const machine* machine_;
  bool fresh_ = false;
  int writes_since_prune_ = 0;
  int write_depth_ = 0;  // open write levels: the transaction and its savepoints
  bool announce_pending_ = false;
  void end_write(bool keep);
};

// The store of the current machine, opened on first use and dropped when the process detaches.
std::shared_ptr<registry_store> current_store();

// Writes the base keys of a machine into a fresh store (the registry's part of provisioning a machine).
void fill_base_keys(registry_store& store, const machine& m);

// Makes the keys Windows makes at every boot (HKLM\\HARDWARE) anew from the machine's profile; the restart calls
// it once the volatile keys of the old boot are gone.
void fill_boot_keys(registry_store& store, const machine& m);
// The same on the current machine's store.
void registry_make_boot_keys();

// UTF-8 of an upper-cased name, the lookup form of key and value names.
std::string lookup_name(std::wstring_view name);

// What one API call does with the store: reads only (or writes it may do after looking again), writes, or
// runs each query on its own (a single query gains nothing from a transaction; a checkpoint cannot run
// inside one).
enum class store_call { read, write, none };

// The transaction of one API call: kept when the call returns (whatever code it returns, as each write inside
// it is whole), undone when a failure is thrown through it.
class call_transaction {
 public:
  call_transaction(registry_store& s, store_call kind)
      : s_(s), how_(kind == store_call::none ? registry_store::level::none : s.enter(kind == store_call::write)) {}
  ~call_transaction() {
    if (!done_) s_.leave(how_, false);
  }
  call_transaction(const call_transaction&) = delete;
  call_transaction& operator=(const call_transaction&) = delete;
  void finish() {
    done_ = true;
    s_.leave(how_, true);
  }

 private:
  registry_store& s_;
  registry_store::level how_;
  bool done_ = false;
};

// Scoped write transaction: undone unless committed.
class write_transaction : public call_transaction {
 public:
  explicit write_transaction(registry_store& s) : call_transaction(s, store_call::write) {}
  void commit() { finish(); }
};

}  // namespace plx::platform::detail
