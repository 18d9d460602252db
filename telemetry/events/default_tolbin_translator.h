// The translator of a setup run's installer events into telemetry events, over the run's setup data store.
// So far the run creates it and the store shares it; the translation itself comes with the event manager.
//
// Threading: the store reference is set at construction and never changes.
#pragma once

class LocalStorage;

namespace plx::antivirus::events {

class DefaultTolbinTranslator {
 public:
  explicit DefaultTolbinTranslator(LocalStorage* storage) : storage_(storage) {}
  DefaultTolbinTranslator(const DefaultTolbinTranslator&) = delete;
  DefaultTolbinTranslator& operator=(const DefaultTolbinTranslator&) = delete;

  LocalStorage* storage() const { return storage_; }

 private:
  LocalStorage* storage_;
};

}  // namespace plx::antivirus::events
