// Fixture of the record tests: a fresh machine with the test's config.def, the two record formats
// registered once per process (unless the test's sender does), the client log recorded, and helpers that
// build events and records.
//
// Thread safety: construct and destroy on the test's main thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "telemetry/client/tests/support/stream_logger.h"
#include "telemetry/client/tests/support/telemetry_settings.h"
#include "telemetry/client/tolbin_event.h"
#include "telemetry/records/formats/record_registry.h"

namespace plx::tolbin_client::testing {

class records_test : public telemetry_settings_test {
 protected:
  void SetUp() override {
    telemetry_settings_test::SetUp();
    static std::once_flag registered;
    if (registers_formats()) std::call_once(registered, RegisterRecordFormats);
    use_config("");
    const std::lock_guard<std::mutex> guard(log::testing::calls_lock());
    log::testing::calls().clear();
  }

  // False where the test's own standalone sender registers them.
  virtual bool registers_formats() const { return true; }

  static RecordData_Impl::creator_map& registry() { return RecordData_Impl::creator_map::instance(); }

  static std::shared_ptr<ITolbinEvent> event(EventType type, std::int64_t time = 0, Blob blob = {},
                                             std::int32_t mask = -1) {
    auto e = std::make_shared<TolbinEvent>();
    e->SetType(type);
    e->SetTime(time);
    if (!blob.empty()) e->SetBlob(1, std::move(blob));
    e->SetRecordDataMask(mask);
    return e;
  }

  // How many error lines of the client log have this text.
  static int error_lines(const std::string& text) {
    int n = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      if (call.level == log::level::error && call.site.rfind("tolbin|", 0) == 0 && call.text == text) ++n;
    }
    return n;
  }
};

inline std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace plx::tolbin_client::testing
